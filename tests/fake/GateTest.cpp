/*
 * Tests the gate at which the fake services hold requests after recording them and before
 * answering. A held call blocks its caller, so requests run on their own threads through
 * std::async while the test thread closes, opens or tickets the gate. Progress is awaited with
 * time limits, not assumed.
 */
#include "FakeServices.h"
#include "HttpTestClient.h"

#include <gtest/gtest.h>

#include <future>

using namespace oqfake;
using namespace oqfake::test;
using namespace std::chrono_literals;

namespace
{
    class GateTest : public ::testing::Test
    {
    protected:
        // Destroyed after `pending`. A future from std::async blocks in its destructor until its
        // thread ends, so requests left at the gate would stall the teardown until curl times out.
        FakeServices services;
        std::vector<std::future<HttpResult>> pending;

        // A fatal failure here makes GoogleTest skip the test body, so the tests can count on a
        // running server.
        void SetUp() override { ASSERT_TRUE (services.start()); }

        void startRequests (int count)
        {
            const auto url = services.baseUrl() + "/models?productId=p";

            // The lambda copies `url` because the threads outlive this function.
            for (int i = 0; i < count; ++i)
                pending.push_back (std::async (std::launch::async, [url] { return perform (HttpCall::get (url)); }));
        }

        int finishedRequests()
        {
            int finished = 0;

            // A zero wait only polls and leaves the result in place for a later get().
            for (auto& p : pending)
                if (p.wait_for (0ms) == std::future_status::ready)
                    ++finished;

            return finished;
        }
    };
} // namespace

TEST_F (GateTest, ClosedGateHoldsRecordedRequestsAndCountsThem)
{
    services.closeGate();
    startRequests (7);

    ASSERT_TRUE (services.waitForHeldAtGate (7, 5s));
    EXPECT_EQ (services.requestCount(), 7u) << "held requests are recorded first";
    EXPECT_EQ (services.concurrentRequests(), 7);
    EXPECT_EQ (finishedRequests(), 0);

    // One ticket lets one of the seven through, so six stay held.
    services.releaseFromGate (1);
    ASSERT_TRUE (services.waitUntil ([&] { return finishedRequests() == 1; }, 5s));
    EXPECT_EQ (services.heldAtGate(), 6u);

    services.openGate();
    ASSERT_TRUE (services.waitUntil ([&] { return finishedRequests() == 7; }, 5s));

    for (auto& p : pending)
        EXPECT_EQ (p.get().status, 200);

    EXPECT_EQ (services.maxConcurrentRequests(), 7);
    // A client can have its reply before the server has counted the request out, hence the wait.
    EXPECT_TRUE (services.waitUntil ([&] { return services.concurrentRequests() == 0; }, 5s));
}

TEST_F (GateTest, MaximumFollowsTheRequestsHeldAtOnce)
{
    services.closeGate();
    startRequests (3);
    ASSERT_TRUE (services.waitForHeldAtGate (3, 5s));
    services.openGate();
    ASSERT_TRUE (services.waitUntil ([&] { return finishedRequests() == 3; }, 5s));
    // Wait for zero before the reset, so that no earlier request counts towards the new maximum.
    ASSERT_TRUE (services.waitUntil ([&] { return services.concurrentRequests() == 0; }, 5s));
    EXPECT_EQ (services.maxConcurrentRequests(), 3);

    services.resetMaxConcurrentRequests();
    EXPECT_EQ (services.maxConcurrentRequests(), 0);

    startRequests (1);
    // `pending` still holds the three earlier futures, so one more request makes four.
    ASSERT_TRUE (services.waitUntil ([&] { return finishedRequests() == 4; }, 5s));
    EXPECT_EQ (services.maxConcurrentRequests(), 1);
}

TEST_F (GateTest, OpenGatePassesRequestsStraightThrough)
{
    startRequests (2);
    ASSERT_TRUE (services.waitUntil ([&] { return finishedRequests() == 2; }, 5s));
    EXPECT_EQ (services.heldAtGate(), 0u);
}

TEST_F (GateTest, ReleaseTicketsAlsoServeRequestsThatArriveLater)
{
    services.closeGate();
    // Tickets handed out before any request arrives are kept: two of the three requests pass and
    // one is held.
    services.releaseFromGate (2);
    startRequests (3);

    ASSERT_TRUE (services.waitUntil ([&] { return finishedRequests() == 2 && services.heldAtGate() == 1; }, 5s));
    services.openGate();
    ASSERT_TRUE (services.waitUntil ([&] { return finishedRequests() == 3; }, 5s));
}

TEST_F (GateTest, StopReleasesRequestsHeldAtTheGate)
{
    // A separate server, so that the test can destroy it while a request is held.
    auto owned = std::make_unique<FakeServices>();
    ASSERT_TRUE (owned->start());
    owned->closeGate();
    const auto url = owned->baseUrl() + "/models?productId=p";
    auto held = std::async (std::launch::async, [url] { return perform (HttpCall::get (url)); });
    ASSERT_TRUE (owned->waitForHeldAtGate (1, 5s));

    owned.reset();
    // The connection ends without a single reply byte, which curl reports as CURLE_GOT_NOTHING.
    EXPECT_EQ (held.get().code, CURLE_GOT_NOTHING);
}
