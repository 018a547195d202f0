#include "platform/HostLoop.h"

#include "support/Pump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (HostLoop, refusesToRunWithoutAMessageManager)
{
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (oq::platform::pumpMessages (0), -1);
    EXPECT_EQ (oq::platform::pumpMessages (50), -1);
}

TEST (HostLoop, refusesToRunOffTheMessageThread)
{
    juce::initialiseJuce_GUI();

    int offThreadResult = 0;
    std::thread ([&] { offThreadResult = oq::platform::pumpMessages (0); }).join();

    EXPECT_EQ (offThreadResult, -1);
    EXPECT_GE (oq::platform::pumpMessages (0), 0);
    juce::shutdownJuce_GUI();
}

TEST (HostLoop, dispatchesWhatOtherThreadsPostAndReportsIdleAsZero)
{
    juce::initialiseJuce_GUI();
    oqtest::pumpFor (10);
    EXPECT_EQ (oq::platform::pumpMessages (0), 0);

    std::atomic<int> delivered { 0 };
    std::thread::id deliveredOn;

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
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        juce::MessageManager::callAsync ([&] { ran = true; });
    });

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
