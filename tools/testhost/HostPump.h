#pragma once

#include <functional>
#include <vector>

namespace oqhost
{

/** The library's pump: OqPumpMessages, or the same function called in-process. */
using PumpFunction = int (*) (int timeoutMs);

/** Pumps on this thread until condition holds or timeoutMs has passed; returns whether
    it holds. */
bool pumpUntil (PumpFunction pump, const std::function<bool()>& condition, int timeoutMs = 10000);

/** Pumps for about durationMs. */
void pumpFor (PumpFunction pump, int durationMs);

/** Waits on the descriptors that messageFds gives, as a poll-based host loop does, for
    about periodMs, pumping each time one is ready; returns how often the loop woke. */
int countWakeUps (const std::function<std::vector<int>()>& messageFds, PumpFunction pump, int periodMs);

/** Pumps until the library has no message loop left (its deferred shutdown ran). */
bool pumpUntilShutDown (PumpFunction pump, int timeoutMs = 10000);

} // namespace oqhost
