#pragma once

#include <functional>

namespace oqhost
{

/** The library's pump: OqPumpMessages, or the same function called in-process. */
using PumpFunction = int (*) (int timeoutMs);

/** Pumps on this thread until condition holds or timeoutMs has passed; returns whether
    it holds. */
bool pumpUntil (PumpFunction pump, const std::function<bool()>& condition, int timeoutMs = 10000);

/** Pumps for about durationMs. */
void pumpFor (PumpFunction pump, int durationMs);

/** Pumps until the library has no message loop left (its deferred shutdown ran). */
bool pumpUntilShutDown (PumpFunction pump, int timeoutMs = 10000);

} // namespace oqhost
