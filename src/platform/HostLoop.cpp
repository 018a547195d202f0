#include "platform/HostLoop.h"

#include "platform/QueuedXEvents.h"
#include "platform/ThreadTimers.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>

#include <algorithm>
#include <vector>

namespace oq::platform
{
namespace
{
    bool messageManagerExists()
    {
        return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
    }

    // JUCE's Linux queue keeps taking messages until it is empty, those posted while it
    // runs included, so a chain of posts would never give the host its loop back. Each
    // round of the pump therefore posts a barrier behind what is queued and leaves the
    // queue's callback when the barrier comes up (JUCE's drain holds no lock and no
    // state across a message, so the unwinding leaves the queue consistent). What was
    // posted meanwhile waits for the next pump, with its byte still in the socket.
    //
    // Pumps nest when a callback runs a host loop of its own: a barrier of an outer pump
    // that an inner one meets goes to the back, so the outer pump still stops at it.
    struct BarrierReached
    {
    };

    std::vector<int>& activeRounds()
    {
        static std::vector<int> rounds; // message thread only
        return rounds;
    }

    // A round of the pump from its barrier's post to its end, however it ends.
    struct ActiveRound
    {
        ActiveRound()
        {
            static int lastRound = 0;
            activeRounds().push_back (id = ++lastRound);
        }

        ~ActiveRound() { activeRounds().pop_back(); }

        ActiveRound (const ActiveRound&) = delete;
        ActiveRound& operator= (const ActiveRound&) = delete;

        int id = 0;
    };

    class QueueBarrier : public juce::MessageManager::MessageBase
    {
    public:
        explicit QueueBarrier (int r) : round (r) {}

        static bool post (int roundId) { return (new QueueBarrier (roundId))->MessageBase::post(); }

        void messageCallback() override
        {
            const auto& rounds = activeRounds();

            if (! rounds.empty() && rounds.back() == round)
                throw BarrierReached {};

            if (std::find (rounds.begin(), rounds.end(), round) != rounds.end())
                post (round);
        }

    private:
        const int round;
    };

    bool contains (const std::vector<pollfd>& fds, int fd)
    {
        return std::any_of (fds.begin(), fds.end(), [fd] (const pollfd& p) { return p.fd == fd; });
    }

    std::vector<pollfd> readableFds()
    {
        std::vector<pollfd> fds;

        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            fds.push_back ({ fd, POLLIN, 0 });

        if (::poll (fds.data(), (nfds_t) fds.size(), 0) < 0)
            return {};

        fds.erase (std::remove_if (fds.begin(), fds.end(), [] (const pollfd& p) { return p.revents == 0; }), fds.end());
        return fds;
    }

    // Runs the callbacks of the descriptors in fds that are not in done; returns whether
    // the barrier came up in one of them.
    bool dispatch (const std::vector<pollfd>& fds, std::vector<pollfd>& done)
    {
        auto reached = false;

        for (const auto& p : fds)
        {
            if (contains (done, p.fd) || ! messageManagerExists())
                continue;

            done.push_back (p);

            try
            {
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (p.fd);
            }
            catch (const BarrierReached&)
            {
                reached = true;
            }
        }

        return reached;
    }

    // One round: every descriptor that is ready runs its callback once, the message
    // queue up to the barrier; then, when nothing is left, the due thread timers.
    int dispatchPending()
    {
        const auto ready = readableFds();
        int handled = 0;

        if (! ready.empty())
        {
            const ActiveRound round;
            const auto barrierPosted = QueueBarrier::post (round.id);

            std::vector<pollfd> done;
            auto reached = dispatch (ready, done);

            // The queue was not ready before the barrier made it so: take the barrier.
            while (barrierPosted && ! reached && messageManagerExists())
            {
                const auto nowReady = readableFds();

                if (std::all_of (nowReady.begin(), nowReady.end(), [&] (const pollfd& p) { return contains (done, p.fd); }))
                    break;

                reached = dispatch (nowReady, done);
            }

            // Events that the round's own X calls read off the socket wait for no one.
            if (const auto display = displayFdWithQueuedEvents(); display >= 0 && messageManagerExists())
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (display);

            handled = (int) ready.size();
        }

        // Timers come only once the queue is drained, as WM_TIMER does; one of them may
        // shut JUCE down.
        if (messageManagerExists() && readableFds().empty())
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
