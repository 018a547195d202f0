/*
 * Keeps one process-wide list of repeating timers and a Linux timerfd armed for the earliest of
 * them, so that a poll loop can sleep until a timer is due. Adding, killing and firing each change
 * the list under the mutex and then rearm the descriptor. Firing collects the due ids under the
 * lock but runs the procs without it, so a proc may itself add or kill timers. The free functions
 * at the end only forward to the shared list.
 */
#include "platform/ThreadTimers.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

namespace oq::platform
{
namespace
{
    using Clock = std::chrono::steady_clock;

    struct ThreadTimer
    {
        ThreadTimerId id;
        std::chrono::milliseconds interval;
        // Steady-clock time of the next firing; fireDue moves it on before the proc runs.
        Clock::time_point due;
        // Shared, so that a proc that kills its own timer lives on until its call returns.
        std::shared_ptr<ThreadTimerProc> proc;
    };

    class ThreadTimerList
    {
    public:
        ~ThreadTimerList()
        {
            if (fd >= 0)
                ::close (fd);
        }

        ThreadTimerId add (unsigned int elapseMs, ThreadTimerProc proc)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            const auto id = nextId++;
            const std::chrono::milliseconds interval (elapseMs);
            timers.push_back ({ id, interval, Clock::now() + interval, std::make_shared<ThreadTimerProc> (std::move (proc)) });
            rearm();
            return id;
        }

        bool remove (ThreadTimerId id)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            const auto it = findTimer (id);

            if (it == timers.end())
                return false;

            timers.erase (it);
            rearm();
            return true;
        }

        int fireDue()
        {
            std::vector<ThreadTimerId> due;

            {
                const std::lock_guard<std::mutex> guard (mutex);
                clearFd();
                const auto now = Clock::now();

                for (auto& timer : timers)
                {
                    if (timer.due <= now)
                    {
                        due.push_back (timer.id);
                        // Counted from now and not from the old due time, so missed periods are
                        // dropped: a 100 ms timer due at 1000 but served at 1350 fires once and is
                        // next due at 1450.
                        timer.due = now + timer.interval;
                    }
                }

                rearm();
            }

            int fired = 0;

            // A proc may kill any timer, its own included, so each is looked up afresh.
            for (const auto id : due)
            {
                // Null when an earlier proc of this pass killed the timer, which is then neither
                // called nor counted.
                if (auto proc = procFor (id))
                {
                    (*proc) (id);
                    ++fired;
                }
            }

            return fired;
        }

        int getFd()
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return ensureFd();
        }

        int millisecondsUntilNext()
        {
            const std::lock_guard<std::mutex> guard (mutex);

            const auto next = nextDue();

            if (! next)
                return -1;

            // Rounded up, so that a poll with this time-out does not wake just before the timer is
            // due: 0.4 ms left gives 1, not 0. An overdue timer gives a negative count, which is
            // raised to 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds> (*next - Clock::now()).count();
            return (int) std::max<decltype (wait)> (0, wait);
        }

    private:
        // The caller holds the mutex, as for the other private helpers except procFor. That one
        // locks for itself, because fireDue calls it after letting go of the lock.
        std::vector<ThreadTimer>::iterator findTimer (ThreadTimerId id)
        {
            return std::find_if (timers.begin(), timers.end(), [id] (const auto& t) { return t.id == id; });
        }

        std::optional<Clock::time_point> nextDue() const
        {
            if (timers.empty())
                return std::nullopt;

            return std::min_element (timers.begin(), timers.end(),
                                     [] (const auto& a, const auto& b) { return a.due < b.due; })->due;
        }

        std::shared_ptr<ThreadTimerProc> procFor (ThreadTimerId id)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            const auto it = findTimer (id);
            return it != timers.end() ? it->proc : nullptr;
        }

        // Creates the descriptor on first use. A failed creation leaves -1, so the next call tries
        // again.
        int ensureFd()
        {
            if (fd < 0)
                fd = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);

            return fd;
        }

        // Takes the expiry count that makes the descriptor readable. The descriptor is
        // non-blocking, so the read returns at once when nothing has expired.
        void clearFd()
        {
            if (fd >= 0)
            {
                uint64_t expirations = 0;
                [[maybe_unused]] const auto bytes = ::read (fd, &expirations, sizeof (expirations));
            }
        }

        // Arms the descriptor for the earliest due timer, or disarms it.
        void rearm()
        {
            if (ensureFd() < 0)
                return;

            // Stays all zero when no timer runs, which disarms the descriptor. it_interval is zero
            // in either case, so one arming expires once and the next needs another rearm.
            itimerspec spec {};

            if (const auto next = nextDue())
            {
                // A zero wait would disarm the descriptor, so an overdue timer gets 1 ns and
                // expires at once. tv_nsec must stay below one second, hence the split: 1500 ms
                // becomes 1 s and 500,000,000 ns.
                const auto wait = std::max<Clock::duration> (*next - Clock::now(), std::chrono::nanoseconds (1));
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (wait);
                spec.it_value.tv_sec = (time_t) seconds.count();
                spec.it_value.tv_nsec = (long) std::chrono::duration_cast<std::chrono::nanoseconds> (wait - seconds).count();
            }

            ::timerfd_settime (fd, 0, &spec, nullptr);
        }

        std::mutex mutex;
        std::vector<ThreadTimer> timers;
        ThreadTimerId nextId = 1;
        int fd = -1;
    };

    ThreadTimerList& timerList()
    {
        static ThreadTimerList list;
        return list;
    }
} // namespace

ThreadTimerId setThreadTimer (unsigned int elapseMs, ThreadTimerProc proc)
{
    return timerList().add (elapseMs, std::move (proc));
}

bool killThreadTimer (ThreadTimerId timerId)
{
    return timerList().remove (timerId);
}

int fireDueThreadTimers()
{
    return timerList().fireDue();
}

int threadTimerFd()
{
    return timerList().getFd();
}

int millisecondsUntilNextThreadTimer()
{
    return timerList().millisecondsUntilNext();
}

} // namespace oq::platform
