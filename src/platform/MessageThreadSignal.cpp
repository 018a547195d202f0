/*
 * Carries a wake-up through an eventfd, whose kernel counter is the only state the signalling
 * threads and the message thread share. The constructor registers the descriptor with JUCE's Linux
 * event loop, signal adds to the counter, and the loop's handler empties it and runs the callback.
 */
#include "platform/MessageThreadSignal.h"

#include <juce_events/juce_events.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace oq::platform
{

MessageThreadSignal::MessageThreadSignal (std::function<void()> callback)
    : fd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd < 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    juce::LinuxEventLoop::registerFdCallback (fd, [callback = std::move (callback)] (int readable)
    {
        uint64_t signals = 0;

        // The read returns the sum and resets it: after three signals it yields 3, and the
        // callback runs once.
        if (::read (readable, &signals, sizeof (signals)) == (ssize_t) sizeof (signals))
            callback();
    });

    registered = true;
}

MessageThreadSignal::~MessageThreadSignal()
{
    // Unregistered before the close, so that the loop never polls a descriptor number that is
    // closed or reused.
    if (registered)
        juce::LinuxEventLoop::unregisterFdCallback (fd);

    if (fd >= 0)
        ::close (fd);
}

void MessageThreadSignal::signal() noexcept
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
}

} // namespace oq::platform
