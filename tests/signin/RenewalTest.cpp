/*
 * Renews sign-ins against a fake HTTP service that plays both the token endpoint and the API, then
 * checks the callers' results, the recorded requests, the session in memory and the session file.
 * A test scripts the replies first, then writes a session file and makes the Auth from it, and
 * then pumps until the callbacks have run. Tests about races hold the token reply back, change the
 * file or the user meanwhile, and only then release it.
 */
#include "SignInTestSupport.h"

#include "FakeServices.h"
#include "service/ApiTransport.h"
#include "support/FilePermissions.h"

using namespace oqtest;
using oqfake::Reply;
using oqfake::Route;
using Events = std::vector<std::string>;

namespace
{
const Route tokenRoute = Route::post ("oauth2/token");

/** Collects what a bearer request was given. */
struct HeaderResult
{
    // One of the two is filled by the callbacks. done() looks for text, so a callback given an
    // empty string would look like one that never ran.
    juce::String header, error;
    bool done() const { return header.isNotEmpty() || error.isNotEmpty(); }
};

class RenewalTest : public AuthFixture
{
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        ASSERT_TRUE (services.start());
    }

    /** An Auth that starts with a session inside its last 120 seconds. */
    std::shared_ptr<oq::Auth> makeExpiringAuth (const juce::String& refreshToken = "refresh-1")
    {
        // The file has to be there before makeAuth, so that the Auth begins signed in. Its 100
        // seconds of life are fewer than the 120 of the renewal margin, so the first request for a
        // header has to renew.
        writeAsOtherInstance (makeSessionText ("old-access", refreshToken, 100));
        return makeAuth (services.baseUrl());
    }

    // Without a refresh token the member is left out altogether, not sent empty. The 3600 seconds
    // put the new session well outside the renewal margin.
    static juce::String renewedText (const juce::String& accessToken, const juce::String& refreshToken = {})
    {
        return "{\"id_token\": \"" + makeIdToken ("ann") + "\", \"access_token\": \"" + accessToken + "\""
             + (refreshToken.isNotEmpty() ? ", \"refresh_token\": \"" + refreshToken + "\"" : juce::String())
             + ", \"expires_in\": 3600, \"token_type\": \"Bearer\"}";
    }

    // Returns at once; the callbacks usually fill the result later, while the test pumps. They
    // share ownership of it, so it stays valid for as long as either may still run.
    std::shared_ptr<HeaderResult> requestHeader (oq::Auth& auth)
    {
        auto result = std::make_shared<HeaderResult>();
        auth.onceAuthenticated ([result] (const juce::String& h) { result->header = h; },
                                [result] (const juce::String& e) { result->error = e; });
        return result;
    }

    static juce::String fileText() { return sessionFile().loadFileAsString(); }

    /** Sends a signed service request through the transport; true once it has ended. */
    std::shared_ptr<bool> sendServiceRequest (const std::shared_ptr<oq::Auth>& auth)
    {
        // Success and failure both count as ended: the tests judge the outcome by the recorded
        // requests and the Auth, not by the answer.
        auto ended = std::make_shared<bool> (false);
        oq::sendApiRequest (scheduler, auth, juce::URL (services.baseUrl()), "models", "GET", {},
                            [ended] (int, const juce::var&) { *ended = true; },
                            [ended] (const juce::String&) { *ended = true; });
        return ended;
    }

    /** The bearer token of the last service request. */
    std::string lastServiceToken() const
    {
        const auto request = services.lastRequest (serviceRoute);
        return request.has_value() ? request->header ("Authorization").value_or ("") : "";
    }

    const Route serviceRoute = Route::get ("models");

    oqfake::FakeServices services;
};

TEST_F (RenewalTest, oneRenewalServesEveryRequestWaitingForIt)
{
    services.script (tokenRoute, Reply::raw (200, renewedText ("new-access").toStdString()));
    const auto auth = makeExpiringAuth();
    AuthRecorder recorder (*auth);

    // All three requests are made before any event is pumped, so the second and third find the
    // first one's renewal outstanding and wait for it.
    const std::vector<std::shared_ptr<HeaderResult>> results { requestHeader (*auth), requestHeader (*auth), requestHeader (*auth) };

    ASSERT_TRUE (pumpUntil ([&] { return results[0]->done() && results[1]->done() && results[2]->done(); }));

    for (const auto& result : results)
        EXPECT_EQ (result->header, "Authorization: Bearer new-access\r\n");

    EXPECT_EQ (services.requestCount (tokenRoute), 1u);
    const auto post = services.lastRequest (tokenRoute);
    EXPECT_EQ (post->body, "grant_type=refresh_token&refresh_token=refresh-1&client_id=client-1");
    EXPECT_EQ (post->header ("Content-Type").value_or (""), "application/x-www-form-urlencoded");
    EXPECT_FALSE (post->header ("Authorization").has_value());

    EXPECT_EQ (recorder.events, Events ({ "state:signedIn", "state:signedIn", "state:signedIn" })); // one adoption each
    EXPECT_EQ (auth->getSession()->access_token, "new-access");
    EXPECT_EQ (auth->getSession()->refresh_token, "refresh-1"); // none in the answer: the sent one stays
    EXPECT_TRUE (fileText().contains ("\"access_token\": \"new-access\""));

    EXPECT_EQ (oqtest::permissionsOf (sessionFile()), 0600);
}

// The session starts with refresh-1. Memory and file both have to take over refresh-2, since a
// service that rotates these tokens may refuse the old one next time.
TEST_F (RenewalTest, aRotatedRefreshTokenIsKept)
{
    services.script (tokenRoute, Reply::raw (200, renewedText ("new-access", "refresh-2").toStdString()));
    const auto auth = makeExpiringAuth();
    const auto result = requestHeader (*auth);

    ASSERT_TRUE (pumpUntil ([&] { return result->done(); }));
    EXPECT_EQ (auth->getSession()->refresh_token, "refresh-2");
    EXPECT_TRUE (fileText().contains ("\"refresh_token\": \"refresh-2\""));
}

TEST_F (RenewalTest, aForcedRenewalJoinsTheOutstandingOne)
{
    // The held reply keeps the first renewal outstanding while the forced one is asked for, so the
    // second has something to join.
    services.script (tokenRoute, Reply::raw (200, renewedText ("new-access").toStdString()).withHold());
    const auto auth = makeExpiringAuth();

    const auto result = requestHeader (*auth);
    auto forcedDone = false;
    auth->reauthenticate ([&] { forcedDone = true; }, [] (const juce::String&) { FAIL(); });

    ASSERT_TRUE (services.waitForHeldReplies (1, std::chrono::seconds (10)));
    services.releaseHeldReplies();

    ASSERT_TRUE (pumpUntil ([&] { return result->done() && forcedDone; }));
    EXPECT_EQ (services.requestCount (tokenRoute), 1u);
}

// The second call comes from inside the first one's success callback. The finished renewal must no
// longer count as outstanding by then, or the new caller would join it and no second post would be
// sent.
TEST_F (RenewalTest, aWaiterThatAsksAgainStartsANewRenewal)
{
    services.script (tokenRoute, Reply::raw (200, renewedText ("new-access").toStdString()), oqfake::Times::always());
    const auto auth = makeExpiringAuth();
    auto secondDone = false;

    auth->reauthenticate ([&] { auth->reauthenticate ([&] { secondDone = true; }, [] (const juce::String&) {}); },
                          [] (const juce::String&) {});

    ASSERT_TRUE (pumpUntil ([&] { return secondDone; }));
    EXPECT_EQ (services.requestCount (tokenRoute), 2u);
}

// reason is the exact text a waiting caller receives; fatal says whether the failure also ends the
// session and removes its file.
struct FailureCase
{
    const char* name;
    Reply reply;
    juce::String reason;
    bool fatal;
};

TEST_F (RenewalTest, failuresReachTheCallerAndOnlyRejectionsEndTheSession)
{
    const auto errorReply = [] (int status, const char* error)
    {
        return Reply::json (status, oqfake::Json::object ({ { "error", error } }));
    };

    // Status and error code decide together: invalid_grant is fatal with 400 but not with 403, and
    // 400 is not fatal with invalid_request. Dropped connections and unreadable answers say
    // nothing about the refresh token, so they leave the session alone. The last two replies never
    // come to an end, so the client has to give up by itself.
    const FailureCase cases[] = {
        { "invalid request", errorReply (400, "invalid_request"), "the login server answered 400 invalid_request", false },
        { "invalid grant", errorReply (400, "invalid_grant"), "the login server answered 400 invalid_grant", true },
        { "invalid client", errorReply (401, "invalid_client"), "the login server answered 401 invalid_client", true },
        { "unauthorized client", errorReply (400, "unauthorized_client"), "the login server answered 400 unauthorized_client", true },
        { "forbidden", errorReply (403, "invalid_grant"), "the login server answered 403 invalid_grant", false },
        { "server error", Reply::empty (500), "the login server answered 500", false },
        { "array", Reply::raw (200, "[]"), "the login server returned a malformed response", false },
        { "html", Reply::raw (200, "<html>portal</html>", "text/html"), "the login server returned a malformed response", false },
        { "no id token", Reply::raw (200, "{\"access_token\": \"a\"}"),
          "the login server returned a session that could not be read (missing id_token)", false },
        { "connection dropped", Reply::closeWithoutReply(), "could not reach 127.0.0.1 to renew the sign-in", false },
        { "deep nesting", Reply::raw (200, oqfake::bodies::nestedArrays (100000)), "the login server returned a malformed response", false },
        { "huge announced length", Reply::endlessBodyAnnouncing (100000000000),
          "the login server returned a malformed response", false },
        { "endless body", Reply::endlessBody(), "the login server returned a malformed response", false },
    };

    for (const auto& c : cases)
    {
        services.clearScripts();
        services.script (tokenRoute, c.reply);
        // Each case needs a new Auth and a newly written file, because a fatal case before it has
        // deleted the file.
        const auto auth = makeExpiringAuth();
        AuthRecorder recorder (*auth);

        const std::vector<std::shared_ptr<HeaderResult>> results { requestHeader (*auth), requestHeader (*auth) };
        ASSERT_TRUE (pumpUntil ([&] { return results[0]->done() && results[1]->done(); }, 60000)) << c.name;

        for (const auto& result : results)
            EXPECT_EQ (result->error, c.reason) << c.name;

        if (c.fatal)
        {
            // Signed out by the service: the sign-in page tells why.
            const auto reason = "You have been signed out: the sign-in could not be renewed (" + c.reason.toStdString()
                              + "). Please sign in again.";
            // Callers get the bare reason, the recorder the full sentence around it. The loss is
            // reported once, although two requests were waiting.
            EXPECT_EQ (recorder.events, Events ({ "lost:" + reason, "state:signedOut", "error:" + reason, "state:signedOut" }))
                << c.name;
            EXPECT_EQ (auth->getLastError().toStdString(), reason) << c.name;
            EXPECT_FALSE (sessionFile().exists()) << c.name;
        }
        else
        {
            // Only the callers hear of such a failure. The old session stays in memory and on
            // disk, so a later request can try again.
            EXPECT_TRUE (recorder.events.empty()) << c.name;
            EXPECT_EQ (auth->getState(), oq::Auth::State::signedIn) << c.name;
            EXPECT_TRUE (fileText().contains ("old-access")) << c.name;
            EXPECT_TRUE (auth->getLastError().isEmpty()) << c.name;
        }
    }
}

TEST_F (RenewalTest, anUnreachableServiceAndAStoppedScheduler)
{
    writeAsOtherInstance (makeSessionText ("old-access", "refresh-1", 100));
    const auto auth = makeAuth ("http://127.0.0.1:" + juce::String (oqfake::FakeServices::refusedPort()));

    const auto refused = requestHeader (*auth);
    ASSERT_TRUE (pumpUntil ([&] { return refused->done(); }, 60000));
    EXPECT_EQ (refused->error, "could not reach 127.0.0.1 to renew the sign-in");

    // After the shutdown no later callback can be counted on, so the error has to arrive before
    // onceAuthenticated returns. That is why nothing is pumped here.
    scheduler->shutdown (1000);
    const auto stopped = requestHeader (*auth);
    EXPECT_EQ (stopped->error, "could not reach the login server to renew the sign-in"); // inside the call
}

// The deleted file stands for a sign-out in another instance. Writing it again would undo that
// sign-out, yet the waiting caller still gets its header.
TEST_F (RenewalTest, aSignOutElsewhereDuringTheRenewalIsRespected)
{
    services.script (tokenRoute, Reply::raw (200, renewedText ("new-access").toStdString()).withHold());
    const auto auth = makeExpiringAuth();
    const auto result = requestHeader (*auth);

    ASSERT_TRUE (services.waitForHeldReplies (1, std::chrono::seconds (10)));
    ASSERT_TRUE (sessionFile().deleteFile());
    services.releaseHeldReplies();

    ASSERT_TRUE (pumpUntil ([&] { return result->done(); }));
    EXPECT_EQ (result->header, "Authorization: Bearer new-access\r\n");
    EXPECT_FALSE (sessionFile().exists());
    EXPECT_EQ (auth->getState(), oq::Auth::State::signedOut); // at once, not at the next poll
}

// Ann's renewal is still hanging when she signs out and bob's session lands in the file. Her late
// answer must neither overwrite that file nor sign the Auth in again.
TEST_F (RenewalTest, aRenewalFinishingAfterAnotherSignInDoesNotReplaceIt)
{
    services.script (tokenRoute, Reply::raw (200, renewedText ("renewed-for-ann").toStdString()).withHold());
    const auto auth = makeExpiringAuth();
    const auto result = requestHeader (*auth);
    ASSERT_TRUE (services.waitForHeldReplies (1, std::chrono::seconds (10)));

    auth->signOut (false);
    writeAsOtherInstance (makeSessionText ("bob-access", "bob-refresh", 3600, juce::Time::currentTimeMillis() / 1000, "bob"));
    services.releaseHeldReplies();

    ASSERT_TRUE (pumpUntil ([&] { return result->done(); }));
    EXPECT_TRUE (fileText().contains ("bob-access"));
    // Still signed out here: bob's session is taken from the file by the poll below, not by the
    // end of ann's renewal.
    EXPECT_EQ (auth->getSession(), nullptr);

    poll (*auth);
    EXPECT_EQ (auth->getUsername(), "bob");
}

// An invalid_grant answer otherwise deletes the file, as the failure table shows. Here the file
// has come to hold a session the rejection was not about, so it must survive, and the next poll
// picks it up.
TEST_F (RenewalTest, aRejectedRenewalLeavesANewerSessionOfAnotherInstance)
{
    services.script (tokenRoute, Reply::json (400, oqfake::Json::object ({ { "error", "invalid_grant" } })).withHold());
    const auto auth = makeExpiringAuth();
    const auto result = requestHeader (*auth);
    ASSERT_TRUE (services.waitForHeldReplies (1, std::chrono::seconds (10)));

    writeAsOtherInstance (makeSessionText ("other-access", "other-refresh"));
    services.releaseHeldReplies();

    ASSERT_TRUE (pumpUntil ([&] { return result->done(); }));
    EXPECT_EQ (auth->getState(), oq::Auth::State::signedOut);
    EXPECT_TRUE (fileText().contains ("other-access"));

    poll (*auth);
    EXPECT_EQ (auth->getSession()->access_token, "other-access");
}

// Runs with a good and with a rejected answer for ann, as either could do harm: the first could
// overwrite bob's session, the second could sign him out.
TEST_F (RenewalTest, aRenewalStartedForOneUserIsNeverHandedToTheNext)
{
    struct Case { const char* name; Reply annsAnswer; };
    const Case cases[] = {
        { "ann's renewal succeeds", Reply::raw (200, renewedText ("renewed-for-ann", "ann-refresh-2").toStdString()) },
        { "ann's renewal is refused", Reply::json (400, oqfake::Json::object ({ { "error", "invalid_grant" } })) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services.clearScripts();
        services.clearRequests();
        // Replies are used in the order they are scripted: ann's post takes the held one, bob's
        // the one after it. Swapped, each user would be answered with the other's session.
        services.script (tokenRoute, c.annsAnswer.withHold());
        services.script (tokenRoute, Reply::raw (200, renewedText ("renewed-for-bob", "bob-refresh-2").toStdString()));
        services.script (serviceRoute, Reply::json (401, oqfake::Json::object ({ { "message", "Unauthorized" } })));

        const auto auth = makeExpiringAuth ("ann-refresh");
        const auto annsRequest = requestHeader (*auth);
        ASSERT_TRUE (services.waitForHeldReplies (1, std::chrono::seconds (10)));

        // Ann signs out and bob signs in elsewhere while her renewal hangs.
        auth->signOut (false);
        writeAsOtherInstance (makeSessionText ("bob-access", "bob-refresh", 3600, juce::Time::currentTimeMillis() / 1000, "bob"));
        poll (*auth);
        ASSERT_EQ (auth->getUsername(), "bob");

        // Bob's request is refused once: the renewal it forces is bob's own.
        const auto bobsRequest = sendServiceRequest (auth);
        // Bob's request ends while ann's reply is still held, which shows that his renewal did not
        // join hers.
        ASSERT_TRUE (pumpUntil ([&] { return *bobsRequest; }));
        EXPECT_EQ (lastServiceToken(), "Bearer renewed-for-bob");
        EXPECT_EQ (services.lastRequest (tokenRoute)->body, "grant_type=refresh_token&refresh_token=bob-refresh&client_id=client-1");

        // Only now does ann's answer arrive, with bob already renewed; the session in memory and
        // on disk must stay his.
        services.releaseHeldReplies();
        ASSERT_TRUE (pumpUntil ([&] { return annsRequest->done(); }));

        EXPECT_EQ (auth->getState(), oq::Auth::State::signedIn);
        EXPECT_EQ (auth->getSession()->access_token, "renewed-for-bob");
        EXPECT_TRUE (fileText().contains ("renewed-for-bob"));
        auth->signOut (false);
    }
}

// The request goes out with rejected-access, gets a 401 and starts a renewal. While that hangs,
// newer-elsewhere is saved to the file, so the renewed session is not adopted and the retry has to
// carry the file's token.
TEST_F (RenewalTest, aRetryAfterARenewalThatWasNotAdoptedCarriesTheNewerSession)
{
    services.script (serviceRoute, Reply::json (401, oqfake::Json::object ({ { "message", "Unauthorized" } })));
    services.script (tokenRoute, Reply::raw (200, renewedText ("renewed-here", "refresh-2").toStdString()).withHold());
    writeAsOtherInstance (makeSessionText ("rejected-access", "refresh-1"));
    const auto auth = makeAuth (services.baseUrl());

    const auto request = sendServiceRequest (auth);
    ASSERT_TRUE (pumpUntil ([&] { return services.requestCount (tokenRoute) == 1; }));
    ASSERT_TRUE (services.waitForHeldReplies (1, std::chrono::seconds (10)));

    // Meanwhile another instance renews and saves a newer session.
    writeAsOtherInstance (makeSessionText ("newer-elsewhere", "refresh-3"));
    services.releaseHeldReplies();

    ASSERT_TRUE (pumpUntil ([&] { return *request; }));
    EXPECT_EQ (services.requestCount (serviceRoute), 2u);
    EXPECT_EQ (lastServiceToken(), "Bearer newer-elsewhere");
    EXPECT_EQ (auth->getSession()->access_token, "newer-elsewhere");
    EXPECT_TRUE (fileText().contains ("newer-elsewhere"));
}

} // namespace
