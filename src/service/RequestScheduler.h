#pragma once

#include "platform/HttpStream.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace oq
{

/** Runs every network request of the library on a worker thread.

    A request is a work item that opens its HTTP stream through the RequestContext it is
    given, which is what makes it cancellable: a shutdown refuses new work, cancels the
    open streams, drops the jobs that have not started and waits a bounded time for the
    running ones. Jobs run first in, first out; there are no retries and no priorities.

    The workers share their connections (and DNS and TLS session caches): a request to a
    host that an earlier one reached goes over the connection that one left open. They
    close once the scheduler and its last job are gone.

    Threads never are killed. A job never refers to the scheduler object itself, only to
    state that lives as long as the last job, so the scheduler may go on any thread, one
    of its own workers included.
*/
class RequestScheduler
{
public:
    /** What a work item reaches the network through. */
    class RequestContext
    {
    public:
        virtual ~RequestContext() = default;

        /** Opens and connects a stream; it stays owned by the job and is deleted by the
            next openStream call or when the work item returns. Returns null when the
            connection fails, reports an error or the job is cancelled. Only http and
            https addresses are opened. The request body is requestBody, taken over
            without a copy, in place of the URL's POST data. */
        virtual platform::HttpStream* openStream (const juce::URL& url,
                                                  const juce::URL::InputStreamOptions& options,
                                                  juce::MemoryBlock requestBody) = 0;

        /** As above, with the URL's own POST data as the body. */
        platform::HttpStream* openStream (const juce::URL& url, const juce::URL::InputStreamOptions& options)
        {
            return openStream (url, options, url.getPostDataAsMemoryBlock());
        }

        /** True once the job should stop; checked right after openStream. */
        virtual bool shouldCancel() const = 0;

        /** Why a redirect ended the last stream opened, if one did. */
        virtual platform::HttpStream::RedirectFailure redirectFailure() const = 0;
    };

    using WorkItem = std::function<void (RequestContext&)>;

    /** Starts one worker thread running body, or throws std::system_error as std::thread
        does when the process is out of threads or address space. */
    using ThreadStart = std::thread (*) (std::function<void()> body);

    /** How workers are started: std::thread itself, unless a test puts a failing start
        in its place. */
    static std::atomic<ThreadStart> threadStart;

    /** Starts the workers. When one cannot start, those already running are stopped and
        joined and the start's std::system_error is rethrown. */
    explicit RequestScheduler (int numberOfThreads);

    /** Shuts down with 10000 ms of waiting. On one of its own workers it does not wait:
        the threads end by themselves after their current job. */
    ~RequestScheduler();

    /** Queues a work item; false (and the item dropped unrun) once shutting down. Any thread. */
    bool schedule (WorkItem work);

    /** Refuses work from now on, cancels open streams, drops queued jobs unrun and waits
        at most timeoutMs for running jobs. On a worker thread it only refuses work. */
    void shutdown (int timeoutMs);

    /** True on a worker thread of any scheduler. */
    static bool isWorkerThread();

private:
    struct SharedState;
    class RequestJob;

    // Cancels the running jobs and drops the queued ones; with stopWorkers, the workers
    // end once they are idle.
    void cancelJobs (bool stopWorkers);
    static void runWorker (std::shared_ptr<SharedState> state);

    std::shared_ptr<SharedState> state;
    std::vector<std::thread> workers;

    JUCE_DECLARE_NON_COPYABLE (RequestScheduler)
};

} // namespace oq
