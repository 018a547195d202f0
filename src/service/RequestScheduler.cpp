#include "service/RequestScheduler.h"

#include "platform/ConnectionShare.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace oq
{
namespace
{
    /** The running workers of every scheduler. Not a thread_local: the dynamic TLS of a
        library that a host loads with dlopen trips LeakSanitizer's scan at exit. */
    class RunningWorkers
    {
    public:
        void add() { const std::lock_guard<std::mutex> guard (lock); ids.push_back (std::this_thread::get_id()); }

        void remove()
        {
            const std::lock_guard<std::mutex> guard (lock);
            ids.erase (std::remove (ids.begin(), ids.end(), std::this_thread::get_id()), ids.end());
        }

        bool containsThisThread()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return std::find (ids.begin(), ids.end(), std::this_thread::get_id()) != ids.end();
        }

    private:
        std::mutex lock;
        std::vector<std::thread::id> ids;
    };

    // Never destroyed: a worker that a timed-out shutdown left running may still be
    // ending while the process exits or the library is unloaded.
    RunningWorkers& runningWorkers()
    {
        static auto* const workers = new RunningWorkers;
        return *workers;
    }

    /** Marks the calling thread as a worker while it lives. */
    struct WorkerMark
    {
        WorkerMark() { runningWorkers().add(); }
        ~WorkerMark() { runningWorkers().remove(); }
    };

    // The HTTP layer's own default on Windows; with curl a zero time-out means none.
    constexpr int defaultConnectionTimeoutMs = 30000;

    bool isWebAddress (const juce::URL& url)
    {
        const auto scheme = url.getScheme();
        return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
    }

    std::thread startStdThread (std::function<void()> body)
    {
        return std::thread (std::move (body));
    }
} // namespace

std::atomic<RequestScheduler::ThreadStart> RequestScheduler::threadStart { startStdThread };

// What the workers and the jobs share; it lives as long as the last of them.
struct RequestScheduler::SharedState
{
    std::atomic<bool> shuttingDown { false };

    // The workers' open connections; closed when the last job and worker are gone.
    const std::shared_ptr<platform::ConnectionShare> connections = std::make_shared<platform::ConnectionShare>();

    std::mutex lock; // guards everything below
    std::condition_variable workAvailable;
    std::condition_variable jobFinished;
    std::vector<RequestJob*> jobs; // every job that exists, in order of creation
    std::deque<std::unique_ptr<RequestJob>> queue;
    int runningJobs = 0;
    bool workersShouldExit = false;
};

class RequestScheduler::RequestJob final : public RequestContext
{
public:
    RequestJob (std::shared_ptr<SharedState> sharedState, WorkItem workItem)
        : state (std::move (sharedState)), work (std::move (workItem))
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->jobs.push_back (this);
    }

    ~RequestJob() override
    {
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            state->jobs.erase (std::find (state->jobs.begin(), state->jobs.end(), this));
        }

        // Callbacks the work item captured die here, uncalled when it never ran.
        work = nullptr;
    }

    // Nothing a work item throws leaves the worker: the job ends there without an
    // outcome, as a job that a shutdown dropped, and the worker takes the next one.
    void run() noexcept
    {
        try
        {
            work (*this);
        }
        catch (...)
        {
        }

        takeStream();
    }

    // Called with the shared lock held (lock order: shared state, then job).
    void cancel()
    {
        stopRequested = true;

        const std::lock_guard<std::mutex> guard (lock);

        if (stream != nullptr)
            stream->cancel();
    }

    platform::HttpStream* openStream (const juce::URL& url,
                                      const juce::URL::InputStreamOptions& options,
                                      juce::MemoryBlock requestBody) override
    {
        platform::HttpStream* opened = nullptr;
        takeStream();

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (shouldCancel() || ! isWebAddress (url))
                return nullptr;

            const auto paramsInBody = options.getParameterHandling() == juce::URL::ParameterHandling::inPostData;
            stream = std::make_unique<platform::HttpStream> (url, paramsInBody, std::move (requestBody), state->connections);

            if (options.getExtraHeaders().isNotEmpty())
                stream->withExtraHeaders (options.getExtraHeaders());

            const auto timeoutMs = options.getConnectionTimeoutMs();
            stream->withConnectionTimeout (timeoutMs != 0 ? timeoutMs : defaultConnectionTimeoutMs);

            if (options.getHttpRequestCmd().isNotEmpty())
                stream->withCustomRequestCommand (options.getHttpRequestCmd());

            stream->withNumRedirectsToFollow (options.getNumRedirectsToFollow());
            opened = stream.get();
        }

        // Connect without holding a lock, so that a shutdown can cancel it.
        if (opened->connect() && ! opened->isError() && ! shouldCancel())
            return opened;

        return nullptr;
    }

    bool shouldCancel() const override
    {
        return stopRequested || state->shuttingDown;
    }

    platform::HttpStream::RedirectFailure redirectFailure() const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return stream != nullptr ? stream->getRedirectFailure() : platform::HttpStream::RedirectFailure::none;
    }

private:
    // Takes the stream out under the lock and closes it after: a cancel never waits for
    // curl's teardown of a finished connection.
    void takeStream()
    {
        std::unique_ptr<platform::HttpStream> finished;

        {
            const std::lock_guard<std::mutex> guard (lock);
            finished = std::move (stream);
        }
    }

    std::shared_ptr<SharedState> state;
    mutable std::mutex lock; // guards stream
    std::unique_ptr<platform::HttpStream> stream;
    std::atomic<bool> stopRequested { false };
    WorkItem work;
};

RequestScheduler::RequestScheduler (int numberOfThreads)
    : state (std::make_shared<SharedState>())
{
    workers.reserve ((size_t) std::max (numberOfThreads, 0));

    try
    {
        for (int i = 0; i < numberOfThreads; ++i)
        {
            workers.push_back (threadStart.load() ([sharedState = state] { runWorker (sharedState); }));
            platform::nameThread (workers.back(), "oq::RequestScheduler");
        }
    }
    catch (...)
    {
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            state->workersShouldExit = true;
        }

        state->workAvailable.notify_all();

        for (auto& worker : workers)
            worker.join();

        throw;
    }
}

RequestScheduler::~RequestScheduler()
{
    shutdown (10000);

    // Reached without an earlier wait only on a worker: the jobs still queued are
    // dropped and the open streams cancelled, but nothing is waited for.
    cancelJobs (true);
    state->workAvailable.notify_all();

    const auto allJobsEnded = [this]
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        return state->runningJobs == 0;
    }();

    // A worker cannot join itself, and a job that overran the wait is never killed:
    // those threads end on their own once their job returns.
    for (auto& worker : workers)
    {
        if (allJobsEnded && ! isWorkerThread())
            worker.join();
        else
            worker.detach();
    }
}

bool RequestScheduler::schedule (WorkItem work)
{
    if (state->shuttingDown)
        return false;

    auto job = std::make_unique<RequestJob> (state, std::move (work));

    {
        const std::lock_guard<std::mutex> guard (state->lock);

        if (state->shuttingDown)
            return false;

        state->queue.push_back (std::move (job));
    }

    state->workAvailable.notify_one();
    return true;
}

void RequestScheduler::shutdown (int timeoutMs)
{
    state->shuttingDown = true;

    if (isWorkerThread())
        return;

    cancelJobs (false);

    std::unique_lock<std::mutex> guard (state->lock);
    state->jobFinished.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                 [this] { return state->runningJobs == 0; });
}

void RequestScheduler::cancelJobs (bool stopWorkers)
{
    std::deque<std::unique_ptr<RequestJob>> unstarted;

    {
        const std::lock_guard<std::mutex> guard (state->lock);

        for (auto* job : state->jobs)
            job->cancel();

        unstarted.swap (state->queue);

        if (stopWorkers)
            state->workersShouldExit = true;
    }

    unstarted.clear(); // outside the lock: their destructors take it
}

bool RequestScheduler::isWorkerThread()
{
    return runningWorkers().containsThisThread();
}

void RequestScheduler::runWorker (std::shared_ptr<SharedState> state)
{
    const WorkerMark mark;

    for (;;)
    {
        std::unique_ptr<RequestJob> job;

        {
            std::unique_lock<std::mutex> guard (state->lock);
            state->workAvailable.wait (guard, [&] { return state->workersShouldExit || ! state->queue.empty(); });

            if (state->queue.empty())
                return;

            job = std::move (state->queue.front());
            state->queue.pop_front();
            ++state->runningJobs;
        }

        job->run();
        job.reset();

        {
            const std::lock_guard<std::mutex> guard (state->lock);
            --state->runningJobs;
        }

        state->jobFinished.notify_all();
    }
}

} // namespace oq
