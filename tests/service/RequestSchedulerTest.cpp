/*
 * Runs the request scheduler against real threads and checks its limits on concurrency, its order,
 * its shutdown and its ownership rules. Jobs are lambdas that report through atomics or
 * mutex-guarded locals, while the test thread waits for those reports instead of sleeping for a
 * guessed time. A gate or a server that never answers keeps workers busy at a known point, so that
 * further jobs stay queued. Sentinels count destroyed closures, and a census of threads by name
 * shows whether workers have ended.
 */
#include "service/RequestScheduler.h"

#include "support/FailingThreadStart.h"
#include "support/HangingListener.h"
#include "support/Sentinel.h"
#include "support/ThreadCensus.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using oq::RequestScheduler;

namespace
{
    using namespace std::chrono_literals;

    /** Holds work items until released; counts how many run at once. */
    class Gate
    {
    public:
        // Enters, records the new peak and blocks until the gate opens. The count goes up before
        // the notification, so a waiter in waitForInside() wakes with the caller already included.
        // Once open, the gate stays open and later callers go straight through.
        void pass()
        {
            std::unique_lock<std::mutex> guard (mutex);
            ++inside;
            maximumInside = std::max (maximumInside, inside);
            changed.notify_all();
            changed.wait (guard, [this] { return open; });
            --inside;
        }

        void release()
        {
            const std::lock_guard<std::mutex> guard (mutex);
            open = true;
            changed.notify_all();
        }

        // Waits for an exact count, not a minimum, and gives up with false after ten seconds. It
        // is meaningful only while the gate is closed, because an open gate lets the count fall
        // again.
        bool waitForInside (int count)
        {
            std::unique_lock<std::mutex> guard (mutex);
            return changed.wait_for (guard, 10s, [&] { return inside == count; });
        }

        int maximum()
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return maximumInside;
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        int inside = 0, maximumInside = 0;
        bool open = false;
    };

    using oqtest::Sentinel;
    using oqtest::waitFor;

    juce::URL hangingUrl (const oqtest::HangingListener& listener)
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (listener.port()) + "/hang");
    }

    // The connection timeout of 45 seconds is far above the 10 seconds that the shutdown test
    // allows, so a job that ends in time was cancelled and did not merely time out.
    const auto hangOptions = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (45000);
} // namespace

TEST (RequestScheduler, runsAtMostItsThreadCountAtOnceFirstInFirstOut)
{
    RequestScheduler scheduler (6);
    Gate gate;
    std::mutex orderMutex;
    std::vector<int> startOrder;

    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE (scheduler.schedule ([&, i] (auto&)
        {
            {
                // The start is recorded before the job enters the gate. Six jobs inside therefore
                // guarantee six entries in the list.
                const std::lock_guard<std::mutex> guard (orderMutex);
                startOrder.push_back (i);
            }
            gate.pass();
        }));

    ASSERT_TRUE (gate.waitForInside (6));
    {
        const std::lock_guard<std::mutex> guard (orderMutex);
        EXPECT_EQ (startOrder.size(), 6u) << "the seventh waits for a free worker";
    }

    gate.release();
    ASSERT_TRUE (waitFor ([&] { const std::lock_guard<std::mutex> g (orderMutex); return startOrder.size() == 7; }));
    // Only the last position is checked: the first six jobs start on different threads and may
    // record themselves in any order, but job 6 can start only after one of them has left.
    EXPECT_EQ (startOrder.back(), 6);
    EXPECT_EQ (gate.maximum(), 6);
}

TEST (RequestScheduler, workersCarryTheSchedulersNameAndEndWithIt)
{
    // Workers of an earlier test in this process may still be leaving.
    ASSERT_EQ (oqtest::countThreadsNamedOnceEnded ("oq::RequestSche", 0), 0);

    {
        RequestScheduler scheduler (6);
        EXPECT_EQ (oqtest::countThreadsNamed ("oq::RequestSche"), 6);

        std::atomic<bool> ranOnWorker { false };
        std::atomic<bool> done { false };
        // The result is stored before the done flag, so the test thread cannot read it too early.
        scheduler.schedule ([&] (auto&) { ranOnWorker = RequestScheduler::isWorkerThread(); done = true; });
        ASSERT_TRUE (waitFor ([&] { return done.load(); }));
        EXPECT_TRUE (ranOnWorker);
        EXPECT_FALSE (RequestScheduler::isWorkerThread());
    }

    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded ("oq::RequestSche", 0), 0);
}

TEST (RequestScheduler, refusedWorkIsDroppedUnrun)
{
    RequestScheduler scheduler (2);
    scheduler.shutdown (1000);

    std::atomic<int> destroyed { 0 };
    bool ran = false;
    auto sentinel = std::make_shared<Sentinel> (destroyed);

    // The closure takes over the only reference to the sentinel. A count of one after the call
    // therefore shows that the refused closure was destroyed and not kept in a queue.
    EXPECT_FALSE (scheduler.schedule ([&ran, s = std::move (sentinel)] (auto&) { ran = true; }));
    EXPECT_FALSE (ran);
    EXPECT_EQ (destroyed.load(), 1);
}

TEST (RequestScheduler, shutdownCancelsConnectingJobsAndDropsQueuedOnes)
{
    oqtest::HangingListener listener;
    RequestScheduler scheduler (6);
    std::atomic<int> failedToOpen { 0 }, queuedRan { 0 }, queuedDestroyed { 0 };

    for (int i = 0; i < 6; ++i)
        scheduler.schedule ([&] (RequestScheduler::RequestContext& context)
        {
            // Cancellation may strike while the stream is opening, which gives null, or just
            // afterwards, which leaves a stream but sets the flag. Either way the job counts once.
            if (context.openStream (hangingUrl (listener), hangOptions) == nullptr || context.shouldCancel())
                ++failedToOpen;
        });

    // All six workers are taken by the hanging jobs, so these two stay in the queue until the
    // shutdown drops them.
    for (int i = 0; i < 2; ++i)
        scheduler.schedule ([&, s = std::make_shared<Sentinel> (queuedDestroyed)] (auto&) { ++queuedRan; });

    ASSERT_TRUE (listener.waitForConnections (6));
    scheduler.shutdown (10000);

    EXPECT_EQ (failedToOpen.load(), 6);
    EXPECT_EQ (queuedRan.load(), 0);
    EXPECT_EQ (queuedDestroyed.load(), 2);
}

TEST (RequestScheduler, aJobThatIgnoresCancellationIsWaitedForBoundedlyAndNeverKilled)
{
    auto scheduler = std::make_unique<RequestScheduler> (1);
    std::atomic<bool> started { false }, mayFinish { false }, finished { false };

    scheduler->schedule ([&] (auto&)
    {
        started = true;

        while (! mayFinish)
            std::this_thread::sleep_for (1ms);

        finished = true;
    });

    ASSERT_TRUE (waitFor ([&] { return started.load(); }));
    // The job ignores cancellation, so this call can only run into its limit of 100 ms and return.
    scheduler->shutdown (100);
    EXPECT_FALSE (finished) << "the shutdown returned at its limit, the job still runs";

    mayFinish = true;
    // Destruction, unlike the bounded shutdown, has to wait for the job to end. The job writes to
    // locals of this test by reference, so it must not outlive them.
    scheduler.reset();
    EXPECT_TRUE (finished);
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded ("oq::RequestSche", 0), 0);
}

TEST (RequestScheduler, shutdownOnAWorkerOnlyRefusesNewWork)
{
    RequestScheduler scheduler (2);
    Gate gate;
    std::atomic<bool> otherStillRunning { false }, refusedInside { false }, shutdownReturned { false };

    // Occupies one of the two workers until the gate opens. The shutdown called on the other
    // worker would stall if it waited for this job.
    scheduler.schedule ([&] (auto&) { gate.pass(); otherStillRunning = true; });
    ASSERT_TRUE (gate.waitForInside (1));

    scheduler.schedule ([&] (auto&)
    {
        scheduler.shutdown (10000);
        shutdownReturned = true;
        refusedInside = ! scheduler.schedule ([] (auto&) {});
    });

    ASSERT_TRUE (waitFor ([&] { return shutdownReturned.load(); }));
    EXPECT_TRUE (refusedInside);
    gate.release();
    EXPECT_TRUE (waitFor ([&] { return otherStillRunning.load(); }));
}

TEST (RequestScheduler, theLastReferenceDroppedOnAWorkerNeitherWaitsNorRunsQueuedJobs)
{
    auto scheduler = std::make_shared<RequestScheduler> (1);
    std::atomic<int> queuedRan { 0 }, queuedDestroyed { 0 };
    std::atomic<bool> hostLetGo { false }, released { false };
    std::weak_ptr<RequestScheduler> observer = scheduler;

    // The job owns a reference to its own scheduler. It is mutable because it gives that reference
    // up itself, which makes the destructor run on the worker.
    scheduler->schedule ([&, keeper = scheduler] (auto&) mutable
    {
        // Holds the job back until the test thread has dropped its reference; otherwise the reset
        // below might not release the last one.
        while (! hostLetGo)
            std::this_thread::sleep_for (1ms);

        keeper.reset();
        released = observer.expired();
    });

    for (int i = 0; i < 3; ++i)
        scheduler->schedule ([&, s = std::make_shared<Sentinel> (queuedDestroyed)] (auto&) { ++queuedRan; });

    scheduler.reset();
    hostLetGo = true;

    ASSERT_TRUE (waitFor ([&] { return released.load(); }));
    EXPECT_TRUE (waitFor ([&] { return queuedDestroyed.load() == 3; }));
    EXPECT_EQ (queuedRan.load(), 0);
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded ("oq::RequestSche", 0), 0);
}

TEST (RequestScheduler, opensOnlyWebAddresses)
{
    RequestScheduler scheduler (1);
    // Minus one means that the job has not reported yet, which keeps a final count of zero
    // distinguishable from no answer.
    std::atomic<int> opened { -1 };

    scheduler.schedule ([&] (RequestScheduler::RequestContext& context)
    {
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress);
        int count = 0;

        for (auto* address : { "file:///etc/passwd", "gopher://127.0.0.1/", "models", "" })
            if (context.openStream (juce::URL (address), options) != nullptr)
                ++count;

        opened = count;
    });

    ASSERT_TRUE (waitFor ([&] { return opened.load() >= 0; }));
    EXPECT_EQ (opened.load(), 0);
}

TEST (RequestScheduler, aWorkItemThatThrowsEndsThereAndTheWorkerGoesOn)
{
    RequestScheduler scheduler (1);
    std::atomic<int> destroyed { 0 };
    std::atomic<bool> nextRan { false };

    ASSERT_TRUE (scheduler.schedule ([sentinel = std::make_shared<Sentinel> (destroyed)] (auto&) { throw std::runtime_error ("job failed"); }));
    // An int is not derived from std::exception, so this job gets past a handler that catches only
    // that type.
    ASSERT_TRUE (scheduler.schedule ([sentinel = std::make_shared<Sentinel> (destroyed)] (auto&) { throw 42; }));
    ASSERT_TRUE (scheduler.schedule ([&] (auto&) { nextRan = true; }));

    ASSERT_TRUE (waitFor ([&] { return nextRan.load(); })) << "the worker did not survive the throwing jobs";
    EXPECT_TRUE (waitFor ([&] { return destroyed == 2; })) << "a throwing job kept what it captured";
}

TEST (RequestScheduler, aWorkerThatCannotStartStopsTheOthersAndThrows)
{
    ASSERT_EQ (oqtest::countThreadsNamedOnceEnded ("oq::RequestSche", 0), 0);

    // The cases vary the point of failure, so a different number of workers has to be stopped
    // before the constructor throws.
    for (const auto starts : { 0, 3, 5 })
    {
        SCOPED_TRACE (starts);
        const oqtest::FailingThreadStart failing (starts);

        EXPECT_THROW (RequestScheduler (6), std::system_error);
        EXPECT_EQ (oqtest::countThreadsNamedOnceEnded ("oq::RequestSche", 0), 0) << "a started worker was left running";
    }
}
