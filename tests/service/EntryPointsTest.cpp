/*
 * Checks the entry points that report the ABI range and that create and release an OqApi,
 * including failed starts, odd handles and requests cut off by a release. Handles are independent
 * but share one GUI guard, and the thread that creates the first one becomes the message thread.
 * The message manager belongs to the whole process, so many tests end by pumping until it is gone.
 * Whether a scheduler still lives is judged by counting threads with its workers' name, six to a
 * handle.
 */
#include "service/OqApi.h"

#include "support/FailingThreadStart.h"
#include "support/HangingListener.h"
#include "support/Pump.h"
#include "support/Sentinel.h"
#include "support/ThreadCensus.h"

#include <liboq.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

namespace
{
    // Has 15 characters, the most a Linux thread name can hold, so a longer name is found in this
    // shortened form.
    constexpr const char* workerName = "oq::RequestSche";

    struct RangeCase
    {
        bool giveMinimum, giveMaximum;
    };

    using oqtest::Sentinel;
} // namespace

TEST (EntryPoints, abiRangeWritesOnlyThroughTheGivenPointers)
{
    for (const auto& c : { RangeCase { false, false }, RangeCase { true, false }, RangeCase { false, true }, RangeCase { true, true } })
    {
        // -1 lies outside the range, so a value that was not written can be told from one that
        // was.
        int minimum = -1, maximum = -1;
        oq::GetOqAbiVersionRange (c.giveMinimum ? &minimum : nullptr, c.giveMaximum ? &maximum : nullptr);
        EXPECT_EQ (minimum, c.giveMinimum ? 2 : -1);
        EXPECT_EQ (maximum, c.giveMaximum ? 4 : -1);
    }
}

TEST (EntryPoints, versionsOutsideTheRangeBuildNothing)
{
    // 1 and 5 are the direct neighbours of the accepted range 2 to 4, and the extremes catch a
    // check that overflows.
    for (const auto version : { INT_MIN, -1, 0, 1, 5, 99, INT_MAX })
    {
        EXPECT_EQ (oq::CreateApi (nullptr, version), nullptr) << version;
        // Holds only if no message manager is left from an earlier test in the same process.
        EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr) << "GUI layer touched for " << version;
    }
}

TEST (EntryPoints, versionsTwoToFourAreAcceptedAlike)
{
    for (const auto version : { 2, 3, 4 })
    {
        auto* api = oq::CreateApi (nullptr, version);
        ASSERT_NE (api, nullptr) << version;
        EXPECT_EQ (api->getAuth()->getEnvironment(), "production");
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        oq::ReleaseApi (api);
        // The GUI layer has to be gone before the next round, so that each version starts it
        // afresh.
        EXPECT_TRUE (oqtest::pumpUntilGuiShutDown()) << version;
    }
}

TEST (EntryPoints, aWorkerThatCannotStartMakesANullHandleAndLeavesNothingRunning)
{
    {
        // Lives only for this block, so the create further down can start its threads again.
        const oqtest::FailingThreadStart failing (2);
        EXPECT_EQ (oq::CreateApi (nullptr, 4), nullptr);
    }

    // Workers that did start before the failure must have been ended as well.
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (workerName, 0), 0);
    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown()) << "the GUI share of the failed object was kept";

    auto* api = oq::CreateApi (nullptr, 4);
    EXPECT_NE (api, nullptr) << "a later start of the workers failed as well";
    oq::ReleaseApi (api);
    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
}

TEST (EntryPoints, aLongConfigStringIsCopiedWhole)
{
    const std::string longUrl = "http://" + std::string (1 << 20, 'a') + ".example";
    const oq::ApiConfig config { longUrl.c_str(), "", "", "", "" };
    auto* api = oq::CreateApi (&config, 4);
    ASSERT_NE (api, nullptr);

    // The expected length is 7 + 1048576 + 8 = 1048591 characters. Together with the check of the
    // ending it catches both a cut and a damaged copy.
    EXPECT_EQ (api->assistantApiUrl.length(), (int) longUrl.size());
    EXPECT_TRUE (api->assistantApiUrl.endsWith ("aaa.example"));
    oq::ReleaseApi (api);
    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
}

TEST (EntryPoints, aGivenConfigIsTakenByteForByteWithNullFieldsEmpty)
{
    // The byte e9 is not valid UTF-8 in this place. It is expected as the single character of that
    // value, so the bytes are not decoded.
    const oq::ApiConfig config { "http://caf\xe9.example", nullptr, "http://signin.example", "client", nullptr };
    auto* api = oq::CreateApi (&config, 3);
    ASSERT_NE (api, nullptr);

    EXPECT_EQ (api->assistantApiUrl, juce::String ("http://caf") + juce::String::charToString (0xe9) + ".example");
    EXPECT_EQ (api->accountApiUrl, "");
    // A null field inside a given config means empty. Only a null config as a whole brings in
    // "production".
    EXPECT_EQ (api->getAuth()->getEnvironment(), "");
    oq::ReleaseApi (api);
}

TEST (EntryPoints, aNullConfigSelectsTheBuiltInSet)
{
    auto* api = oq::CreateApi (nullptr, 4);
    ASSERT_NE (api, nullptr);

    for (const auto& url : { api->assistantApiUrl, api->accountApiUrl })
    {
        EXPECT_TRUE (url.startsWith ("https://")) << url;
        // After the scheme there may be no slash, so the built-in addresses have neither a path
        // nor a trailing slash.
        EXPECT_FALSE (url.fromFirstOccurrenceOf ("https://", false, false).containsChar ('/')) << url;
    }

    EXPECT_EQ (api->getAuth()->getEnvironment(), "production");
    oq::ReleaseApi (api);
}

TEST (EntryPoints, twoHandlesShareTheGuiGuardButNothingElse)
{
    auto* first = oq::CreateApi (nullptr, 4);
    auto* second = oq::CreateApi (nullptr, 4);

    EXPECT_EQ (first->guiGuard, second->guiGuard);
    EXPECT_NE (first->scheduler, second->scheduler);
    EXPECT_NE (first->getAuth(), second->getAuth());
    // Two schedulers of six workers each; releasing one handle must bring this down to 6 and not
    // to 0.
    EXPECT_EQ (oqtest::countThreadsNamed (workerName), 12);

    oq::ReleaseApi (first);
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (workerName, 6), 6);
    oq::ReleaseApi (second);
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (workerName, 0), 0);
}

TEST (EntryPoints, releasingNullUnknownOrReleasedHandlesIsHarmless)
{
    oq::ReleaseApi (nullptr);

    auto* api = oq::CreateApi (nullptr, 4);
    int notAnApi = 0;
    oq::ReleaseApi (reinterpret_cast<oq::OqApi*> (&notAnApi));
    // All six workers are still there, so the foreign pointer did not release the real handle.
    EXPECT_EQ (oqtest::countThreadsNamed (workerName), 6);

    oq::ReleaseApi (api);
    // The object may already be gone here, so the pointer can serve only to look the handle up and
    // must not be followed.
    oq::ReleaseApi (api);
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (workerName, 0), 0);
}

TEST (EntryPoints, anotherReferenceKeepsAReleasedObjectWorking)
{
    auto* api = oq::CreateApi (nullptr, 4);
    auto server = api->shared_from_this(); // what an assistant server holds
    // Gives up the handle's own share only; the scheduler runs on until the server's reference is
    // reset below.
    oq::ReleaseApi (api);

    std::atomic<bool> ran { false };
    ASSERT_TRUE (server->scheduler->schedule ([&] (auto&) { ran = true; }));
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return ran.load(); }));

    server.reset();
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (workerName, 0), 0);
}

TEST (EntryPoints, releasingTheLastReferenceCancelsConnectingRequestsAndDropsQueuedOnes)
{
    oqtest::HangingListener listener;
    auto* api = oq::CreateApi (nullptr, 4);
    const juce::URL url ("http://127.0.0.1:" + juce::String (listener.port()) + "/models");
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withConnectionTimeoutMs (45000);

    // Filled by messages on the test thread, not by the workers, so it needs no lock.
    std::vector<juce::String> outcomes;
    std::atomic<int> queuedDestroyed { 0 };
    bool queuedCalledBack = false;

    // Six requests occupy all six workers, which forces the job scheduled after them to stay in
    // the queue.
    for (int i = 0; i < 6; ++i)
        api->scheduler->schedule ([&] (oq::RequestScheduler::RequestContext& context)
        {
            const auto failed = context.openStream (url, options) == nullptr || context.shouldCancel();
            // The result is copied into the message, because the worker's variables are gone by
            // the time it is dispatched.
            juce::MessageManager::callAsync ([&, failed] { outcomes.push_back (failed ? "request cancelled" : "connected"); });
        });

    // The job owns the sentinel, so the count shows that the job itself was destroyed, while the
    // flag shows that it did not run.
    api->scheduler->schedule ([&, s = std::make_shared<Sentinel> (queuedDestroyed)] (auto&)
    {
        juce::MessageManager::callAsync ([&] { queuedCalledBack = true; });
    });

    // Releasing earlier could find a worker still free, and the seventh job might then have been
    // started.
    ASSERT_TRUE (listener.waitForConnections (6));
    oq::ReleaseApi (api);

    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (workerName, 0), 0);
    EXPECT_EQ (queuedDestroyed.load(), 1);
    // The workers have ended, but the messages they posted are still queued and arrive only
    // through pumping.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return outcomes.size() == 6; }));
    EXPECT_EQ (outcomes, std::vector<juce::String> (6, "request cancelled"));
    EXPECT_FALSE (queuedCalledBack);
    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
}

TEST (EntryPoints, afterTheDeferredShutdownTheNextCreatingThreadIsTheMessageThread)
{
    oq::ReleaseApi (oq::CreateApi (nullptr, 4));
    ASSERT_TRUE (oqtest::pumpUntilGuiShutDown());

    // Creates, releases and pumps on the one new thread, because that thread is now the message
    // thread and has to dispatch the shutdown itself.
    std::thread ([]
    {
        auto* api = oq::CreateApi (nullptr, 4);
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        oq::ReleaseApi (api);
        EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
    }).join();

    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}
