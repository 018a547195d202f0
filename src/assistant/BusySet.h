#pragma once

#include <unordered_map>

namespace oq
{

/** The tokens of work in progress, counted: a token added twice stays until it has been
    removed twice. Each operation reports whether the token came or went. Message thread
    only.
*/
class BusySet
{
public:
    /** True when the token was not held before. */
    bool add (const void* token) { return ++counts[token] == 1; }

    /** Ends one piece of work; true when the token is gone now. */
    bool remove (const void* token)
    {
        const auto found = counts.find (token);

        if (found == counts.end())
            return false;

        if (--found->second > 0)
            return false;

        counts.erase (found);
        return true;
    }

    /** Ends every piece of work of the token; true when it was held. */
    bool forget (const void* token) { return counts.erase (token) != 0; }

    void clear() { counts.clear(); }

    bool isEmpty() const { return counts.empty(); }

    bool contains (const void* token) const { return counts.count (token) != 0; }

private:
    std::unordered_map<const void*, int> counts;
};

} // namespace oq
