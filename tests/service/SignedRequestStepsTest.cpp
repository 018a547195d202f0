/*
 * Sends signed requests to a fake service with a scripted sign-in and checks which token each
 * request carries, how a 401 is handled and which message reaches the caller. A test scripts
 * replies and sets the sign-in's fields, calls send(), waits with awaitCall, and only then reads
 * the Delivery that the callbacks filled. The sequence under test is header, request, renewal on a
 * 401, a new header, one retry, and the end of the session if that is refused too. The last test
 * takes the scheduler or the sign-in away between those steps.
 */
#include "service/SignedRequestSteps.h"

#include "FakeServiceFixture.h"

using namespace oqfake;
using namespace std::chrono_literals;

namespace
{
    /** A sign-in with Auth's three entry points that hands out scripted tokens, each
        answer posted to the message thread like Auth's. Message thread only. */
    class ScriptedSignIn
    {
    public:
        // The request is counted at the call, but the answer comes from a later message.
        // headerFailure and token are read when that message runs, so a change made in between
        // still counts.
        void onceAuthenticated (std::function<void (const juce::String&)> onHeader,
                                std::function<void (const juce::String&)> onError)
        {
            ++headerRequests;

            // The message holds a plain this, so the sign-in must live until the posted answer has
            // run. The test that drops the sign-in first waits for the request to reach the
            // service, by which time this message is done.
            juce::MessageManager::callAsync ([this, onHeader, onError]
                                             {
                                                 // Exactly one of the two callbacks runs. The success
                                                 // text is a complete header line with its own line
                                                 // ending.
                                                 if (headerFailure.isNotEmpty())
                                                     onError (headerFailure);
                                                 else
                                                     onHeader ("Authorization: Bearer " + token + "\r\n");
                                             });
        }

        // Posts one renewal answer: first the hook, then either the failure or the new token
        // followed by onDone. A failed renewal leaves the old token in place.
        void reauthenticate (std::function<void()> onDone, std::function<void (const juce::String&)> onError)
        {
            ++renewals;

            juce::MessageManager::callAsync ([this, onDone, onError]
                                             {
                                                 // Runs while the caller is still waiting for the
                                                 // renewal, which lets a test remove something at
                                                 // exactly that point, before either callback.
                                                 if (duringRenewal)
                                                     duringRenewal();

                                                 if (renewalFailure.isNotEmpty())
                                                 {
                                                     onError (renewalFailure);
                                                     return;
                                                 }

                                                 // The token is swapped before onDone, so whatever
                                                 // onDone starts already finds the renewed one.
                                                 token = renewedToken;
                                                 onDone();
                                             });
        }

        // Only notes the reason. The token stays usable, so a request sent after this would still
        // go out and be counted.
        void invalidateSession (const juce::String& reason)
        {
            invalidations.add (reason);
        }

        // Tests set these before send(). An empty failure text means success.
        juce::String token { "first-token" }, renewedToken { "renewed-token" };
        juce::String headerFailure, renewalFailure;
        std::function<void()> duringRenewal;

        int headerRequests = 0, renewals = 0;
        juce::StringArray invalidations;
    };

    // What the caller of one request was told. An empty status means the success callback has not
    // run, so a test can tell an error from a reply. It is held by shared_ptr because the
    // callbacks write to it after send() has returned.
    struct Delivery
    {
        std::shared_ptr<oqtest::CallRecord> record;
        std::optional<int> status;
        juce::String error;
    };

    class SignedRequestStepsTest : public oqtest::FakeServiceFixture
    {
    protected:
        // Starts one GET and returns without waiting; the Delivery is blank until awaitCall has
        // succeeded.
        std::shared_ptr<Delivery> send (const juce::String& path = "models?productId=p")
        {
            auto delivery = std::make_shared<Delivery>();
            delivery->record = newRecord();
            // True only while sendAttempt is still on the stack, so noteCall can tell a callback
            // made from inside the call from one that came later. It is shared because the
            // callbacks outlive this function's locals.
            auto initiating = std::make_shared<bool> (true);

            oq::signedrequest::sendAttempt (scheduler, signIn, serviceUrl(), path, "GET", {},
                                            [delivery, initiating] (int status, const juce::var&)
                                            {
                                                noteCall (*delivery->record, *initiating);
                                                delivery->status = status;
                                            },
                                            [delivery, initiating] (const juce::String& message)
                                            {
                                                noteCall (*delivery->record, *initiating);
                                                delivery->error = message;
                                            },
                                            false);

            *initiating = false;
            return delivery;
        }

        // Lists one token per recorded request, so a retry shows up as a second entry.
        std::vector<std::string> bearers() const
        {
            std::vector<std::string> tokens;

            for (const auto& request : services.requests())
                tokens.push_back (request.bearerToken());

            return tokens;
        }

        // Shared so that a test can reset it in the middle of a request. That only counts as gone
        // if the request under way does not keep the sign-in alive itself.
        std::shared_ptr<ScriptedSignIn> signIn = std::make_shared<ScriptedSignIn>();
    };
} // namespace

TEST_F (SignedRequestStepsTest, theBearerLineComesBeforeTheContentType)
{
    const auto delivery = send();
    ASSERT_TRUE (awaitCall (*delivery->record));

    const auto request = *services.lastRequest();
    // Kept in a variable because the two searches below must give iterators into the same
    // container to be comparable.
    const auto names = request.headerNames();
    const auto authorization = std::find (names.begin(), names.end(), "Authorization");
    const auto contentType = std::find (names.begin(), names.end(), "Content-Type");

    // Both must be found before positions are compared: a missing Content-Type would give end(),
    // which lies after any found header, and the order check would pass.
    ASSERT_NE (authorization, names.end());
    ASSERT_NE (contentType, names.end());
    EXPECT_LT (authorization, contentType);
    EXPECT_EQ (request.bearerToken(), "first-token");
    EXPECT_EQ (delivery->status, 200);
}

TEST_F (SignedRequestStepsTest, aFailedHeaderPassesTheReasonOnUnchanged)
{
    signIn->headerFailure = "Logged out";

    const auto delivery = send();
    ASSERT_TRUE (awaitCall (*delivery->record));
    EXPECT_EQ (delivery->error, "Logged out");
    // Without a header nothing may be sent, not even an unsigned request.
    EXPECT_EQ (services.requestCount(), 0u);
}

TEST_F (SignedRequestStepsTest, aFirstUnauthorisedReplyIsRenewedAndRetriedOnce)
{
    // Two replies for the same route are used up in order, the 401 by the first request and the
    // 200 by the retry.
    services.script (Route::get ("models"), Reply::error (401, "Unauthorized"));
    services.script (Route::get ("models"), Reply::raw (200, R"({"models": []})"));

    const auto delivery = send();
    ASSERT_TRUE (awaitCall (*delivery->record));

    EXPECT_EQ (delivery->status, 200);
    EXPECT_EQ (delivery->error, "");
    EXPECT_EQ (signIn->renewals, 1);
    // Two header requests show that the retry asks the sign-in again and does not reuse the first
    // header, which still held the old token.
    EXPECT_EQ (signIn->headerRequests, 2);
    EXPECT_EQ (bearers(), (std::vector<std::string> { "first-token", "renewed-token" }));
    EXPECT_TRUE (signIn->invalidations.isEmpty());
}

TEST_F (SignedRequestStepsTest, anUnauthorisedRetryEndsTheSessionWithoutAThirdRequest)
{
    // The 401 is scripted without a limit, so a third request would get the same answer and show
    // up in the count.
    services.script (Route::get ("rounds/r1"), Reply::error (401, "Unauthorized"), Times::always());

    const auto before = juce::Time::getCurrentTime();
    const auto delivery = send ("rounds/r1");
    ASSERT_TRUE (awaitCall (*delivery->record));

    // The caller gets this short message, while the longer reason with the path and the local time
    // goes to invalidateSession.
    EXPECT_EQ (delivery->error, "the server rejected the sign-in (HTTP 401)");
    EXPECT_FALSE (delivery->status.has_value());
    EXPECT_EQ (services.requestCount(), 2u);
    EXPECT_EQ (signIn->renewals, 1);
    ASSERT_EQ (signIn->invalidations.size(), 1);

    const auto reason = signIn->invalidations[0];
    // The reason contains the current time, so it cannot be compared whole. The fixed text on
    // either side is checked and the time between is cut out.
    const juce::String start ("The server rejected your sign-in (HTTP 401 from rounds/r1). Your session may have "
                              "expired or this computer's clock may be wrong (local time ");
    const juce::String end ("). Please sign in again.");
    // These must hold before the cut below, which relies on the lengths of both texts to find the
    // time.
    ASSERT_TRUE (reason.startsWith (start)) << reason;
    ASSERT_TRUE (reason.endsWith (end)) << reason;

    const auto localTime = reason.substring (start.length(), reason.length() - end.length());
    EXPECT_TRUE (localTime.containsChar ('T')) << localTime;
    const auto stamp = juce::Time::fromISO8601 (localTime);
    // The second of slack on both sides allows for a time written in whole seconds: sent at 30.700
    // s and written as 30 s, the stamp would lie 700 ms before the start.
    EXPECT_GE (stamp.toMilliseconds(), before.toMilliseconds() - 1000) << localTime;
    EXPECT_LE (stamp.toMilliseconds(), juce::Time::getCurrentTime().toMilliseconds() + 1000) << localTime;
}

TEST_F (SignedRequestStepsTest, aFailedRenewalNamesItsReason)
{
    services.script (Route::get ("models"), Reply::error (401, "Unauthorized"));
    signIn->renewalFailure = "could not reach 127.0.0.1 to renew the sign-in";

    const auto delivery = send();
    ASSERT_TRUE (awaitCall (*delivery->record));

    EXPECT_EQ (delivery->error, "the sign-in could not be renewed: could not reach 127.0.0.1 to renew the sign-in");
    // After a failed renewal there is no retry, so the request that drew the 401 stays the only
    // one.
    EXPECT_EQ (services.requestCount(), 1u);
}

TEST_F (SignedRequestStepsTest, whatIsGoneBeforeTheNextStepEndsTheRequestAsShuttingDown)
{
    // One row per moment at which something disappears. The drop flags are exclusive: each row
    // sets one of the three.
    struct GoneCase
    {
        const char* name;
        bool unauthorised;      // the first reply is a 401
        bool dropSchedulerEarly; // before the header arrives
        bool dropSignInAtReply;  // once the request reached the service
        bool dropSchedulerDuringRenewal;
    };

    for (const auto& c : { GoneCase { "scheduler gone before the header", false, true, false, false },
                           GoneCase { "sign-in gone before the renewal", true, false, true, false },
                           GoneCase { "scheduler gone before the retry", true, false, false, true } })
    {
        // The cases share one fixture, so the request list is emptied and both objects are made
        // anew, the previous case having destroyed one of them.
        SCOPED_TRACE (c.name);
        services.clearRequests();
        scheduler = std::make_shared<oq::RequestScheduler> (6);
        signIn = std::make_shared<ScriptedSignIn>();

        // Holding the reply back opens a gap between the request's arrival and its 401, in which
        // the sign-in can be dropped at a known point.
        if (c.unauthorised)
            services.script (Route::get ("models"), Reply::error (401, "Unauthorized").withHold());

        if (c.dropSchedulerDuringRenewal)
            signIn->duringRenewal = [this] { scheduler.reset(); };

        const auto delivery = send();

        // The header answer is only queued at this point, as no messages have been handled since
        // send(), so the scheduler is gone before it arrives.
        if (c.dropSchedulerEarly)
            scheduler.reset();

        if (c.unauthorised)
        {
            // One held reply proves that the header was delivered and the request sent, so a drop
            // after this can only affect the renewal or what follows.
            ASSERT_TRUE (oqtest::pumpUntil ([this] { return services.heldReplies() == 1; }));

            if (c.dropSignInAtReply)
                signIn.reset();

            services.releaseHeldReplies();
        }

        ASSERT_TRUE (awaitCall (*delivery->record));
        EXPECT_EQ (delivery->error, "the library is shutting down");
        // Without a scheduler at header time nothing is sent. In the other two cases the first
        // request went out and no retry follows.
        EXPECT_EQ (services.requestCount(), c.dropSchedulerEarly ? 0u : 1u);
    }
}
