/*
 * Answers requests from an ordered list of scripts, each of which stays listed only while it has
 * uses left.
 */
#include "ScriptBook.h"

#include <algorithm>

namespace oqfake
{

void ScriptBook::add (Route route, Responder responder, Times times)
{
    // A stored zero would be stepped down to -1, which means forever.
    if (times.count == 0)
        return;

    std::lock_guard<std::mutex> guard (lock);
    scripts.push_back ({ std::move (route), std::move (responder), times.count });
}

std::optional<Reply> ScriptBook::take (const RecordedRequest& request)
{
    Responder responder;
    {
        std::lock_guard<std::mutex> guard (lock);
        auto script = std::find_if (scripts.begin(), scripts.end(), [&] (auto& s) { return s.route.matches (request); });

        if (script == scripts.end())
            return std::nullopt;

        // Copied because the erase below, or another thread after the unlock, may destroy the
        // script before its responder runs.
        responder = script->responder;

        // A count of 2 drops to 1, then to 0 and is erased.
        if (script->usesLeft != Times::forever && --script->usesLeft == 0)
            scripts.erase (script);
    }

    // Outside the lock: a responder may take time or script further replies.
    return responder (request);
}

std::size_t ScriptBook::pending() const
{
    std::lock_guard<std::mutex> guard (lock);
    return scripts.size();
}

void ScriptBook::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    scripts.clear();
}

} // namespace oqfake
