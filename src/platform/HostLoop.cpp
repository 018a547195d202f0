#include "platform/HostLoop.h"

#include "platform/ThreadTimers.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>

#include <algorithm>

namespace juce
{
// JUCE's Linux run loop step, not declared in a public header (its plug-in wrappers
// declare it the same way). It loops forever once the run loop is gone, so it is only
// called while a message manager exists.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace oq::platform
{
namespace
{
    // One round drains the whole message queue; the cap keeps a stream of window
    // events from holding the host's loop.
    constexpr int maxDispatchRounds = 64;

    bool messageManagerExists()
    {
        return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
    }

    int dispatchPending()
    {
        int handled = 0;

        while (handled < maxDispatchRounds && messageManagerExists()
               && juce::dispatchNextMessageOnSystemQueue (true))
            ++handled;

        // Timers come only once the queue is drained; one of them may shut JUCE down.
        if (handled < maxDispatchRounds)
            handled += fireDueThreadTimers();

        return handled;
    }

    void waitForWork (int timeoutMs)
    {
        std::vector<pollfd> fds;

        for (const auto fd : messageFds())
            fds.push_back ({ fd, POLLIN, 0 });

        const auto untilTimer = millisecondsUntilNextThreadTimer();
        const auto wait = untilTimer >= 0 ? std::min (timeoutMs, untilTimer) : timeoutMs;

        ::poll (fds.data(), (nfds_t) fds.size(), wait);
    }
} // namespace

int pumpMessages (int timeoutMs)
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
        return -1;

    auto handled = dispatchPending();

    if (handled == 0 && timeoutMs > 0 && messageManagerExists())
    {
        waitForWork (timeoutMs);
        handled = dispatchPending();
    }

    return handled;
}

std::vector<int> messageFds()
{
    auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();

    if (const auto timerFd = threadTimerFd(); timerFd >= 0)
        fds.push_back (timerFd);

    return fds;
}

} // namespace oq::platform
