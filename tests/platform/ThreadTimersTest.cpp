/*
 * Tests timers that belong to a thread and fire from its message pump. The cases cover their order
 * against queued messages, repetition until killed, kills made from inside a callback, and waking
 * a host that sleeps in poll. Timers repeat, so callbacks that should run once kill their own id.
 */
#include "platform/ThreadTimers.h"

#include "platform/HostLoop.h"

#include "support/Pump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
    struct ThreadTimersTest : testing::Test
    {
        ThreadTimersTest() { juce::initialiseJuce_GUI(); }
        ~ThreadTimersTest() override { juce::shutdownJuce_GUI(); }
    };
} // namespace

TEST_F (ThreadTimersTest, zeroDelayTimerFiresOnlyAfterTheMessagesAlreadyQueued)
{
    std::vector<std::string> order;

    // The timer is set from inside a message, so it is already due when message 2 is queued behind
    // it. The message must still win.
    juce::MessageManager::callAsync ([&]
    {
        order.push_back ("message 1");
        oq::platform::setThreadTimer (0, [&] (auto id)
        {
            order.push_back ("timer");
            oq::platform::killThreadTimer (id);
        });
        juce::MessageManager::callAsync ([&] { order.push_back ("message 2"); });
    });

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return order.size() == 3; }));
    EXPECT_EQ (order, (std::vector<std::string> { "message 1", "message 2", "timer" }));
}

TEST_F (ThreadTimersTest, aTimerRepeatsUntilKilledAndKillingTwiceIsRefused)
{
    int fired = 0;
    const auto id = oq::platform::setThreadTimer (1, [&] (auto) { ++fired; });

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return fired >= 3; }));
    EXPECT_TRUE (oq::platform::killThreadTimer (id));
    EXPECT_FALSE (oq::platform::killThreadTimer (id));

    // The count is taken after the kill, so one more firing during the next 20 ms would show.
    const auto firedBeforeKill = fired;
    oqtest::pumpFor (20);
    EXPECT_EQ (fired, firedBeforeKill);
    // With no timer left, the wait is reported as -1.
    EXPECT_EQ (oq::platform::millisecondsUntilNextThreadTimer(), -1);
}

TEST_F (ThreadTimersTest, aTimerKilledByAnEarlierOneInTheSameRoundDoesNotFire)
{
    // Declared ahead of the first timer because that callback captures it by reference. It holds
    // the real id before fireDueThreadTimers runs.
    oq::platform::ThreadTimerId second = 0;
    int secondFired = 0;

    const auto first = oq::platform::setThreadTimer (0, [&] (auto id)
    {
        oq::platform::killThreadTimer (id);
        oq::platform::killThreadTimer (second);
    });
    second = oq::platform::setThreadTimer (0, [&] (auto) { ++secondFired; });

    // Both timers are due, but the first kills the second, so the round counts one.
    EXPECT_EQ (oq::platform::fireDueThreadTimers(), 1);
    EXPECT_EQ (secondFired, 0);
    EXPECT_FALSE (oq::platform::killThreadTimer (first));
}

TEST_F (ThreadTimersTest, theTimerDescriptorWakesAPollingHostLoop)
{
    int fired = 0;
    oq::platform::setThreadTimer (30, [&] (auto id)
    {
        ++fired;
        oq::platform::killThreadTimer (id);
    });

    // A poll-based host sleeps on the descriptors and pumps only when one is ready.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (fired == 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::vector<pollfd> fds;

        for (auto fd : oq::platform::messageFds())
            fds.push_back ({ fd, POLLIN, 0 });

        // Pumping depends on poll reporting a ready descriptor. If the timer did not signal one,
        // fired would stay 0 until the deadline.
        if (::poll (fds.data(), (nfds_t) fds.size(), 1000) > 0)
            oq::platform::pumpMessages (0);
    }

    EXPECT_EQ (fired, 1);
}
