#pragma once

#include <atomic>

namespace oqtest
{

/** Counts its own destruction, to show that a captured callback died uncalled. */
struct Sentinel
{
    explicit Sentinel (std::atomic<int>& counter) : destroyed (counter) {}
    ~Sentinel() { ++destroyed; }
    std::atomic<int>& destroyed;
};

} // namespace oqtest
