#pragma once

#include <functional>

namespace oq::platform
{

/** A wake-up that any thread gives the message thread: signal makes one of the host
    loop's descriptors readable, and the next pump runs the callback once for every run
    of signals before it. Nothing is polled, so an object that is never signalled costs
    the host loop nothing.

    Make and destroy it on the message thread while JUCE's message loop exists; without
    one the callback never runs.
*/
class MessageThreadSignal
{
public:
    explicit MessageThreadSignal (std::function<void()> callback);
    ~MessageThreadSignal();

    MessageThreadSignal (const MessageThreadSignal&) = delete;
    MessageThreadSignal& operator= (const MessageThreadSignal&) = delete;

    /** Any thread, also a real-time one: no lock and no allocation, one write to a
        descriptor. */
    void signal() noexcept;

private:
    int fd = -1;
    bool registered = false;
};

} // namespace oq::platform
