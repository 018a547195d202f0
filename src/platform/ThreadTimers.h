#pragma once

#include <functional>

namespace oq::platform
{

/** Thread timers without a window: the stand-in for the Win32 SetTimer/KillTimer pair
    with a null window handle. A timer fires every elapseMs until it is killed.

    Timers fire only from the host loop (pumpMessages), after the JUCE message queue has
    been drained and outside any JUCE callback, as WM_TIMER arrives only when no posted
    message is waiting. Call these on the message thread.
*/
using ThreadTimerId = unsigned int;
using ThreadTimerProc = std::function<void (ThreadTimerId)>;

/** Starts a timer and returns its id (never 0). */
ThreadTimerId setThreadTimer (unsigned int elapseMs, ThreadTimerProc proc);

/** Stops a timer; returns false when no such timer runs. Safe inside its own proc. */
bool killThreadTimer (ThreadTimerId timerId);

/** Fires every due timer once; returns how many fired. Called by the host loop. */
int fireDueThreadTimers();

/** A descriptor that is readable while a timer is due, for the host loop's poll. */
int threadTimerFd();

/** Milliseconds until the next timer is due: 0 when one is due, -1 when none runs. */
int millisecondsUntilNextThreadTimer();

} // namespace oq::platform
