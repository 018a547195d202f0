/*
 * Blocks threads in `pass` on one mutex and condition variable until the hold opens, a ticket is
 * there or a stop is signalled. Calls that can end a wait notify every waiter, and each rechecks
 * the condition under the mutex.
 */
#include "HoldPoint.h"

namespace oqfake
{

bool HoldPoint::pass()
{
    std::unique_lock<std::mutex> guard (lock);

    if (stopped)
        return false;

    if (! closed)
        return true;

    ++waitingCount;
    changed.wait (guard, [this] { return stopped || ! closed || tickets > 0; });
    --waitingCount;

    if (stopped)
        return false;

    // Only a thread let through while the hold is still closed uses up a ticket.
    if (closed)
        --tickets;

    return true;
}

void HoldPoint::close()
{
    std::lock_guard<std::mutex> guard (lock);
    closed = true;
    // Tickets left over from before must not let later requests through.
    tickets = 0;
}

void HoldPoint::open()
{
    std::lock_guard<std::mutex> guard (lock);
    closed = false;
    changed.notify_all();
}

void HoldPoint::release (std::size_t count)
{
    std::lock_guard<std::mutex> guard (lock);
    tickets += count;
    changed.notify_all();
}

void HoldPoint::releaseWaiting()
{
    std::lock_guard<std::mutex> guard (lock);
    tickets = waitingCount;
    changed.notify_all();
}

std::size_t HoldPoint::waiting() const
{
    std::lock_guard<std::mutex> guard (lock);
    return waitingCount;
}

void HoldPoint::resume()
{
    std::lock_guard<std::mutex> guard (lock);
    stopped = false;
}

void HoldPoint::stop()
{
    std::lock_guard<std::mutex> guard (lock);
    stopped = true;
    changed.notify_all();
}

} // namespace oqfake
