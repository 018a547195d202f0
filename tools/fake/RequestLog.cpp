/*
 * Keeps connections and requests in two vectors behind one mutex and signals a condition variable
 * as they grow or a connection closes. Waiting builds on the public accessors: waitForRequests
 * polls count through waitUntil, which takes the mutex itself only to sleep.
 */
#include "RequestLog.h"

#include <algorithm>

namespace oqfake
{

int RequestLog::openConnection()
{
    std::lock_guard<std::mutex> guard (lock);
    ConnectionRecord record;
    record.id = nextConnectionId++;
    record.openedAt = Clock::now();
    connectionRecords.push_back (record);
    changed.notify_all();
    return record.id;
}

void RequestLog::closeConnection (int connectionId)
{
    std::lock_guard<std::mutex> guard (lock);

    // Closing the same id twice keeps the later time; an unknown id changes no record, yet the
    // waiters still wake.
    for (auto& record : connectionRecords)
        if (record.id == connectionId)
            record.closedAt = Clock::now();

    changed.notify_all();
}

void RequestLog::addRequest (RecordedRequest request)
{
    std::lock_guard<std::mutex> guard (lock);
    recorded.push_back (std::move (request));
    changed.notify_all();
}

void RequestLog::notifyChange()
{
    std::lock_guard<std::mutex> guard (lock);
    changed.notify_all();
}

std::vector<RecordedRequest> RequestLog::requests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

std::vector<RecordedRequest> RequestLog::requests (const Route& route) const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<RecordedRequest> matching;
    std::copy_if (recorded.begin(), recorded.end(), std::back_inserter (matching), [&] (auto& r) { return route.matches (r); });
    return matching;
}

std::optional<RecordedRequest> RequestLog::lastRequest (const Route& route) const
{
    std::lock_guard<std::mutex> guard (lock);

    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it)
        if (route.matches (*it))
            return *it;

    return std::nullopt;
}

std::size_t RequestLog::count (const Route& route) const
{
    std::lock_guard<std::mutex> guard (lock);
    return static_cast<std::size_t> (std::count_if (recorded.begin(), recorded.end(), [&] (auto& r) { return route.matches (r); }));
}

std::vector<ConnectionRecord> RequestLog::connections() const
{
    std::lock_guard<std::mutex> guard (lock);
    return connectionRecords;
}

// Drops the requests only: connection records and the id counter stay, and sleeping waiters are
// not signalled.
void RequestLog::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    recorded.clear();
}

bool RequestLog::waitForRequests (std::size_t n, std::chrono::milliseconds timeout, const Route& route) const
{
    // count takes the non-recursive mutex itself, so this predicate would deadlock if waitUntil
    // held it.
    return waitUntil ([&] { return count (route) >= n; }, timeout);
}

bool RequestLog::waitUntil (const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;

    for (;;)
    {
        // Tested before the deadline, so a zero timeout still gets one evaluation.
        if (predicate())
            return true;

        const auto now = Clock::now();

        if (now >= deadline)
            return false;

        std::unique_lock<std::mutex> guard (lock);
        // A change signalled between the predicate and this sleep is missed, hence the 10 ms cap.
        // With 4 ms left it sleeps at most 4.
        changed.wait_until (guard, std::min (deadline, now + std::chrono::milliseconds (10)));
    }
}

} // namespace oqfake
