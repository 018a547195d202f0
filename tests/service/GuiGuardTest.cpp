/*
 * Exercises the lifetime of JUCE's GUI subsystem when it is held through shared handles: the first
 * share brings the message manager into being and the release of the last one takes it down. That
 * shutdown normally runs later, from the message loop, so most tests release their shares and then
 * pump until the manager is gone. The manager is process-wide state, so a test has to end without
 * one before the next test starts.
 */
#include "service/RAIIJuceGUI.h"

#include "support/Pump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
    juce::MessageManager* messageManager()
    {
        // Looking must not create: this returns null while no manager exists, which lets a test
        // see the state after a shutdown.
        return juce::MessageManager::getInstanceWithoutCreating();
    }
} // namespace

TEST (GuiGuard, theFirstShareMakesTheCallingThreadTheMessageThreadAndSharesOneInstance)
{
    ASSERT_EQ (messageManager(), nullptr);

    auto first = GuiLifetimeHolder::get();
    auto second = GuiLifetimeHolder::get();

    EXPECT_EQ (first, second);
    ASSERT_NE (messageManager(), nullptr);
    EXPECT_TRUE (messageManager()->isThisTheMessageThread());

    first.reset();
    second.reset();
    EXPECT_NE (messageManager(), nullptr) << "the shutdown is deferred to the host loop";
    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
}

TEST (GuiGuard, aNewShareBeforeTheTimerFiresKeepsTheSameMessageManager)
{
    auto share = GuiLifetimeHolder::get();
    auto* before = messageManager();

    share.reset();
    share = GuiLifetimeHolder::get();
    // Gives the shutdown left pending by the reset its turn while a new share exists; it has to
    // find that share and do nothing.
    oqtest::pumpFor (50);

    EXPECT_EQ (messageManager(), before);
    share.reset();
    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
}

TEST (GuiGuard, twoPendingTimersThatBothFindNoShareShutDownHarmlessly)
{
    auto share = GuiLifetimeHolder::get();
    share.reset();
    share = GuiLifetimeHolder::get();
    share.reset();

    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
    oqtest::pumpFor (20);
    EXPECT_EQ (messageManager(), nullptr);
}

TEST (GuiGuard, theLastShareReleasedInsideAMessageCallbackShutsDownOutsideJucesDispatch)
{
    auto share = GuiLifetimeHolder::get();
    juce::MessageManager::callAsync ([&share] { share.reset(); });

    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
}

TEST (GuiGuard, withoutAMessageManagerTheLastShareShutsDownAtOnce)
{
    auto share = GuiLifetimeHolder::get();
    // Removes the loop that a deferred shutdown would need, so the release below has to cope
    // without one.
    juce::shutdownJuce_GUI();
    ASSERT_EQ (messageManager(), nullptr);

    share.reset();
    EXPECT_EQ (messageManager(), nullptr);
}

TEST (GuiGuard, afterTheShutdownAnotherThreadBecomesTheMessageThread)
{
    GuiLifetimeHolder::get().reset();
    ASSERT_TRUE (oqtest::pumpUntilGuiShutDown());

    std::thread ([]
    {
        auto share = GuiLifetimeHolder::get();
        EXPECT_TRUE (messageManager()->isThisTheMessageThread());
        share.reset();
        EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
    }).join();
}

TEST (GuiGuard, concurrentFirstSharesAgree)
{
    std::shared_ptr<RAIIJuceGUI> shares[4];
    std::thread threads[4];

    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread ([&shares, i] { shares[i] = GuiLifetimeHolder::get(); });

    for (auto& thread : threads)
        thread.join();

    for (auto& share : shares)
        EXPECT_EQ (share, shares[0]);

    for (auto& share : shares)
        share.reset();

    // The deferred shutdown went to a message thread that has ended.
    juce::shutdownJuce_GUI();
}
