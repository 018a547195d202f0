#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace oqtest
{

/** Waits, without pumping, on another thread's progress; false at the deadline. Sleeps
    between looks, so that a long wait takes no core from the threads it waits for. */
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

} // namespace oqtest
