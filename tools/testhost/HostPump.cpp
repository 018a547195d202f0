#include "HostPump.h"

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

} // namespace oqhost
