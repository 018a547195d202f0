/*
 * Drives the library's message loop from the calling thread, for tests that wait for a condition,
 * a duration or a shutdown. A negative result from the pump means that no loop exists, which
 * pumpUntilShutDown uses as its condition.
 */
#include "HostPump.h"

#include <poll.h>

#include <chrono>
#include <thread>

namespace oqhost
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // Without a message loop there is nothing to wait on, so wait a little here.
    void pumpOnce (PumpFunction pump)
    {
        if (pump (5) < 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
} // namespace

bool pumpUntil (PumpFunction pump, const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    // The condition is tested before the deadline, so it is checked once even with a timeout of 0,
    // and a success in the last pump still counts.
    while (! condition())
    {
        if (Clock::now() >= deadline)
            return false;

        pumpOnce (pump);
    }

    return true;
}

void pumpFor (PumpFunction pump, int durationMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (durationMs);

    while (Clock::now() < deadline)
        pumpOnce (pump);
}

bool pumpUntilShutDown (PumpFunction pump, int timeoutMs)
{
    return pumpUntil (pump, [pump] { return pump (0) < 0; }, timeoutMs);
}

int countWakeUps (const std::function<std::vector<int>()>& messageFds, PumpFunction pump, int periodMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (periodMs);
    int wakeUps = 0;

    for (auto now = Clock::now(); now < end; now = Clock::now())
    {
        std::vector<pollfd> fds;

        // Asked for afresh each round, as the set may change while pumping.
        for (const auto fd : messageFds())
            fds.push_back ({ fd, POLLIN, 0 });

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - now).count();

        // The milliseconds left are rounded down; with 0.4 ms to go that is 0, and the added 1
        // keeps poll from spinning.
        if (::poll (fds.data(), (nfds_t) fds.size(), (int) left + 1) > 0)
        {
            ++wakeUps;
            pump (0);
        }
    }

    return wakeUps;
}

} // namespace oqhost
