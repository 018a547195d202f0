/*
 * Tracks each host string by address in one shared registry, under one mutex. An address moves
 * from live to freed when it comes back, which lets a repeated free be told from a free of an
 * unknown pointer.
 */
#include "HostStrings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace oqhost::HostStrings
{
namespace
{
    struct Registry
    {
        std::mutex mutex;
        std::unordered_set<const void*> live;
        std::unordered_set<const void*> freed;
        std::vector<std::string> errors;
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }
} // namespace

const char* make (const std::string& text)
{
    auto* copy = static_cast<char*> (std::malloc (text.size() + 1));
    std::memcpy (copy, text.c_str(), text.size() + 1);

    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);
    r.live.insert (copy);
    // malloc may hand out an address that was freed before; removing it here keeps each address in
    // at most one of the two sets.
    r.freed.erase (copy);
    return copy;
}

void freeHostString (void* text)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);

    // Erasing is both the check and the claim. A pointer that is not live, null included, is just
    // recorded and never read or freed.
    if (r.live.erase (text) != 0)
    {
        // A host reuses its memory at once: scribbling over the text makes a library
        // that kept the pointer instead of a copy read garbage, in every build.
        auto* bytes = static_cast<char*> (text);
        std::memset (bytes, '#', std::strlen (bytes));
        r.freed.insert (text);
        std::free (text);
    }
    else
    {
        r.errors.push_back (r.freed.count (text) != 0 ? "double free of a host string"
                                                      : "free of a pointer the host never handed out");
    }
}

int outstanding()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);
    return (int) r.live.size();
}

std::vector<std::string> errors()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);
    return r.errors;
}

} // namespace oqhost::HostStrings
