#pragma once

#include "service/RequestScheduler.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace oqtest
{

/** While it lives, request workers start as usual for the first `starts`, and after
    that fail as they do in a process out of threads or address space. */
class FailingThreadStart
{
public:
    explicit FailingThreadStart (int starts) : original (oq::RequestScheduler::threadStart.load())
    {
        startsLeft = starts;
        oq::RequestScheduler::threadStart = start;
    }

    ~FailingThreadStart() { oq::RequestScheduler::threadStart = original; }

private:
    static std::thread start (std::function<void()> body)
    {
        if (startsLeft-- <= 0)
            throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));

        return std::thread (std::move (body));
    }

    static inline std::atomic<int> startsLeft { 0 };
    oq::RequestScheduler::ThreadStart original;
};

} // namespace oqtest
