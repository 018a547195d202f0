#pragma once

#include "RecordedRequest.h"
#include "Route.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace oqfake
{

/** One accepted TCP connection. */
struct ConnectionRecord
{
    int id = 0;
    Clock::time_point openedAt;
    std::optional<Clock::time_point> closedAt;
};

/** Thread-safe record of connections and requests, with waits on what it holds.

    Every accessor copies under the lock, so callers may use the results freely.
*/
class RequestLog
{
public:
    int openConnection();
    void closeConnection (int connectionId);
    void addRequest (RecordedRequest request);

    /** Wakes the waiters so that they evaluate their predicates again. */
    void notifyChange();

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests (const Route& route) const;
    std::optional<RecordedRequest> lastRequest (const Route& route = Route::any()) const;
    std::size_t count (const Route& route = Route::any()) const;
    std::vector<ConnectionRecord> connections() const;
    void clear();

    /** Waits until at least `n` requests matching `route` were recorded. */
    bool waitForRequests (std::size_t n, std::chrono::milliseconds timeout, const Route& route = Route::any()) const;

    /** Waits until `predicate` holds. It is evaluated without the lock held at every change,
        and at least every 10 ms, so it may depend on state outside the log too.
    */
    bool waitUntil (const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> recorded;
    std::vector<ConnectionRecord> connectionRecords;
    int nextConnectionId = 1;
};

} // namespace oqfake
