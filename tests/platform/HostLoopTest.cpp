/*
 * Checks how pumpMessages runs JUCE's message queue from a loop that the caller owns. It gives -1
 * where it may not run, 0 when nothing was waiting and a positive number when it handled work. The
 * tests start and shut down JUCE themselves, because the first one needs a process without a
 * message manager. Those on ordering queue their callbacks first, then compare what has run after
 * a pump.
 */
#include "platform/HostLoop.h"

#include "support/Pump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST (HostLoop, refusesToRunWithoutAMessageManager)
{
    // Asks without creating one, as getInstance() would make the very manager that must be absent.
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (oq::platform::pumpMessages (0), -1);
    EXPECT_EQ (oq::platform::pumpMessages (50), -1);
}

TEST (HostLoop, refusesToRunOffTheMessageThread)
{
    juce::initialiseJuce_GUI();

    int offThreadResult = 0;
    // The join comes before the result is read, so the plain int is never shared by two running
    // threads.
    std::thread ([&] { offThreadResult = oq::platform::pumpMessages (0); }).join();

    EXPECT_EQ (offThreadResult, -1);
    EXPECT_GE (oq::platform::pumpMessages (0), 0);
    juce::shutdownJuce_GUI();
}

TEST (HostLoop, dispatchesWhatOtherThreadsPostAndReportsIdleAsZero)
{
    juce::initialiseJuce_GUI();
    // Lets start-up messages run first, so that the next pump finds an empty queue.
    oqtest::pumpFor (10);
    EXPECT_EQ (oq::platform::pumpMessages (0), 0);

    std::atomic<int> delivered { 0 };
    std::thread::id deliveredOn;

    // Joined before the pump, so all 100 callbacks are queued when it starts and one call can be
    // expected to deliver them.
    std::thread ([&]
    {
        for (int i = 0; i < 100; ++i)
            juce::MessageManager::callAsync ([&] { deliveredOn = std::this_thread::get_id(); ++delivered; });
    }).join();

    // One waiting pump wakes for the posted work and handles all of it.
    EXPECT_GT (oq::platform::pumpMessages (5000), 0);
    EXPECT_EQ (delivered.load(), 100);
    EXPECT_EQ (deliveredOn, std::this_thread::get_id());
    juce::shutdownJuce_GUI();
}

TEST (HostLoop, aWaitingPumpWakesWhenWorkIsPosted)
{
    juce::initialiseJuce_GUI();
    oqtest::pumpFor (10);

    std::atomic<bool> ran { false };
    std::thread poster ([&]
    {
        // Gives the pump time to begin waiting, so that the post has to wake it.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        juce::MessageManager::callAsync ([&] { ran = true; });
    });

    // A pump may return for some other message, so the condition pumps again until the callback
    // has run.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return oq::platform::pumpMessages (10000) > 0 && ran; }, 20000));
    poster.join();
    juce::shutdownJuce_GUI();
}

TEST (HostLoop, messageDescriptorsIncludeTheQueueOnceJuceRuns)
{
    const auto before = oq::platform::messageFds().size();
    juce::initialiseJuce_GUI();
    EXPECT_GT (oq::platform::messageFds().size(), before);
    juce::shutdownJuce_GUI();
}

namespace
{
    // Posts itself again until it has run count times, as work that posts its next step does.
    void postChain (int& steps, int count)
    {
        juce::MessageManager::callAsync ([&steps, count]
        {
            if (++steps < count)
                postChain (steps, count);
        });
    }
} // namespace

TEST (HostLoop, workThatPostsItsNextStepTakesOneStepPerPump)
{
    juce::initialiseJuce_GUI();
    oqtest::pumpFor (10);

    int steps = 0;
    int otherThreadPosts = 0;
    postChain (steps, 5);

    std::thread ([&]
    {
        for (int i = 0; i < 3; ++i)
            juce::MessageManager::callAsync ([&] { ++otherThreadPosts; });
    }).join();

    std::vector<int> stepsAfterEachPump;

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_GT (oq::platform::pumpMessages (0), 0);
        stepsAfterEachPump.push_back (steps);
    }

    // A step posted during a pump lands behind what was queued at its start and waits for the next
    // one. The first pump therefore runs step 1 and the three other posts, and the fifth ends the
    // chain.
    EXPECT_EQ (stepsAfterEachPump, (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ (otherThreadPosts, 3) << "what was queued before the pump runs in it";
    EXPECT_EQ (oq::platform::pumpMessages (0), 0);
    juce::shutdownJuce_GUI();
}

TEST (HostLoop, aPumpInsideACallbackStopsAtItsOwnStartAndTheOuterOneAtItsOwn)
{
    juce::initialiseJuce_GUI();
    oqtest::pumpFor (10);

    std::vector<std::string> order;
    int innerSteps = 0;

    juce::MessageManager::callAsync ([&]
    {
        order.push_back ("outer start");
        postChain (innerSteps, 100);
        juce::MessageManager::callAsync ([&] { order.push_back ("posted in outer"); });
        // The inner pump runs "queued second", the first chain step and "posted in outer". The
        // second chain step was posted after it began, so it stays queued.
        oq::platform::pumpMessages (0);
        order.push_back ("outer end, inner steps " + std::to_string (innerSteps));
    });
    juce::MessageManager::callAsync ([&] { order.push_back ("queued second"); });

    EXPECT_GT (oq::platform::pumpMessages (0), 0);
    EXPECT_EQ (order, (std::vector<std::string> { "outer start", "queued second", "posted in outer",
                                                  "outer end, inner steps 1" }));
    EXPECT_EQ (innerSteps, 1) << "the outer pump stops at its barrier, though the inner one met it first";

    // Runs the other 99 steps while innerSteps still exists, since the queued callbacks refer to
    // it.
    oqtest::pumpUntil ([&] { return innerSteps == 100; });
    juce::shutdownJuce_GUI();
}
