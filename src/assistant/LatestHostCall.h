#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace oq
{

/** The newest of a stream of host calls that only replace state, on its way to the
    message thread: while one waits there, a newer call replaces its value instead of
    queueing another, so a flood costs the message thread one call per turn of its loop.
    Any thread.
*/
template <typename Value>
class LatestHostCall
{
public:
    /** Stores value as the newest; true when no call waits yet, and the caller is to
        post one that takes it. */
    bool replace (Value value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        newest = std::move (value);
        return ! std::exchange (waiting, true);
    }

    /** The newest value, for the posted call; the next replace posts again. */
    Value take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        waiting = false;
        return std::move (*std::exchange (newest, std::nullopt));
    }

private:
    std::mutex lock;
    std::optional<Value> newest;
    bool waiting = false;
};

} // namespace oq
