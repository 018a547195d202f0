/*
 * Sends real HTTP requests to fake services on the local machine and checks that scripted replies
 * take the place of the service's own, down to bytes, timing and broken connections. A script
 * joins a route to a reply, to a function of the request or to a change of the service's reply; it
 * is used once unless a Times argument says otherwise, and then the service answers again. Held
 * replies need a fixed order: the request runs on a second thread, the test waits until the server
 * reports it as held, then releases it. The curl-based calls show what a client perceives, while
 * the raw connection shows the bytes sent.
 */
#include "FakeServices.h"
#include "HttpTestClient.h"
#include "RawConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

using namespace oqfake;
using namespace oqfake::test;
using namespace std::chrono_literals;

namespace
{
    // GoogleTest builds a new fixture for each test, so scripts, held replies and recorded
    // requests do not carry over from one test to the next.
    class ScriptedReplyTest : public ::testing::Test
    {
    protected:
        FakeServices services;

        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        void SetUp() override { ASSERT_TRUE (services.start()); }

        // The productId is needed because the service itself answers 400 without it, and several
        // tests reach the service once their script is used up. The timeout bounds how long a test
        // can be stuck on a reply that is never released.
        HttpResult getModels (std::chrono::milliseconds timeout = 10s)
        {
            auto call = HttpCall::get (services.baseUrl() + "/models?productId=p");
            call.timeout = timeout;
            return perform (call);
        }
    };

    struct BodyCase
    {
        const char* name;
        Reply reply;
        long status;
        std::string body;

        friend void PrintTo (const BodyCase& c, std::ostream* os) { *os << c.name; }
    };

    class ScriptedBody : public ::testing::TestWithParam<BodyCase>
    {
    };
} // namespace

// This suite has no SetUp, so the body starts a server of its own for each row.
TEST_P (ScriptedBody, ArrivesByteForByte)
{
    FakeServices services;
    ASSERT_TRUE (services.start());
    services.script (Route::get ("models"), GetParam().reply);

    const auto result = perform (HttpCall::get (services.baseUrl() + "/models?productId=p"));
    // The transfer must have succeeded before status and body say anything, hence the fatal check
    // first.
    ASSERT_EQ (result.code, CURLE_OK);
    EXPECT_EQ (result.status, GetParam().status);
    // Both sides are std::string, which compares by length, so a NUL byte in a body does not cut
    // the comparison short.
    EXPECT_EQ (result.body, GetParam().body);
}

// The expected texts also fix how replies are built: error() wraps its text in a "message" member,
// JSON is written without spaces, and captivePortal() has status 200 unless given another. In the
// chunked row the chunk framing must be gone by the time the client sees the body.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ScriptedBody,
    ::testing::Values (BodyCase { "Created", Reply::raw (201, "{\"a\":1}"), 201, "{\"a\":1}" },
                       BodyCase { "NoContent", Reply::empty (204), 204, "" },
                       BodyCase { "NotFoundJson", Reply::error (404, "gone"), 404, "{\"message\":\"gone\"}" },
                       BodyCase { "ConflictCode", Reply::json (409, Json::object ({ { "errorCode", "12" } })), 409, "{\"errorCode\":\"12\"}" },
                       BodyCase { "ServerError", Reply::json (500, Json::object ({ { "error", "e" } })), 500, "{\"error\":\"e\"}" },
                       BodyCase { "UnavailableEmpty", Reply::empty (503), 503, "" },
                       BodyCase { "GatewayHtml", Reply::captivePortal (502), 502, bodies::captivePortalPage() },
                       BodyCase { "Portal", Reply::captivePortal(), 200, bodies::captivePortalPage() },
                       BodyCase { "Number", Reply::raw (200, bodies::bareNumber), 200, "42" },
                       BodyCase { "String", Reply::raw (200, bodies::bareString), 200, "\"str\"" },
                       BodyCase { "Array", Reply::raw (200, bodies::emptyArray), 200, "[]" },
                       BodyCase { "Empty", Reply::raw (200, ""), 200, "" },
                       BodyCase { "Whitespace", Reply::raw (200, bodies::whitespaceOnly), 200, "  \r\n " },
                       BodyCase { "Trailing", Reply::raw (200, bodies::trailingGarbage), 200, "{} trailing" },
                       BodyCase { "Truncated", Reply::raw (200, bodies::truncatedJson), 200, bodies::truncatedJson },
                       BodyCase { "Nul", Reply::raw (200, bodies::leadingNulByte()), 200, bodies::leadingNulByte() },
                       BodyCase { "ChunkedWhole", Reply::raw (200, "{\"chunked\":true}").withChunkedBody(), 200, "{\"chunked\":true}" }));

TEST (CaptivePortalPage, HasLineBreaksWithinItsFirst80Characters)
{
    const auto start = bodies::captivePortalPage().substr (0, 80);
    EXPECT_NE (start.find ("\r\n"), std::string::npos);
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ (start.rfind ("<", 0), 0u);
}

TEST_F (ScriptedReplyTest, ScriptAnswersTheNextNMatchingRequestsThenTheServiceAnswers)
{
    services.script (Route::get ("models"), Reply::empty (503), Times::next (2));
    services.script (Route::get ("me"), Reply::empty (500));

    // Two 503 replies use up the first script, so the third call gets the service's own 200. The
    // script for /me has no Times and is spent by its single request, which leaves nothing
    // pending.
    EXPECT_EQ (getModels().status, 503);
    EXPECT_EQ (getModels().status, 503);
    EXPECT_EQ (getModels().status, 200);
    EXPECT_EQ (perform (HttpCall::get (services.baseUrl() + "/me")).status, 500);
    EXPECT_EQ (services.pendingScripts(), 0u);
}

TEST_F (ScriptedReplyTest, AlwaysScriptStaysUntilCleared)
{
    services.script (Route::get ("models"), Reply::empty (418), Times::always());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (getModels().status, 418);

    // An always-script is not used up by requests, so it has to be removed before the service can
    // answer again.
    services.clearScripts();
    EXPECT_EQ (getModels().status, 200);
}

TEST_F (ScriptedReplyTest, EarlierScriptWinsAndOtherRoutesAreUntouched)
{
    services.script (Route::get ("models"), Reply::empty (500));
    services.script (Route::get ("models"), Reply::empty (502));

    // The request for /me comes while both scripts are still waiting, which shows that a request
    // on another route uses up neither. The two calls after it then take them in the order they
    // were added.
    EXPECT_EQ (perform (HttpCall::get (services.baseUrl() + "/me")).status, 200);
    EXPECT_EQ (getModels().status, 500);
    EXPECT_EQ (getModels().status, 502);
}

TEST_F (ScriptedReplyTest, ResponderSeesTheRequest)
{
    // The reply is made when the request arrives. The target holds the query string as well as the
    // path, as the expected body shows.
    services.script (Route::any(), [] (const RecordedRequest& r) { return Reply::raw (200, r.method + " " + r.target, "text/plain"); });
    EXPECT_EQ (getModels().body, "GET /models?productId=p");
}

TEST_F (ScriptedReplyTest, ServiceReplyCanLoseOrChangeAMember)
{
    struct Case
    {
        std::function<Reply (Reply)> change;
        std::string member;
        Json expected;             ///< null: the member is gone
    };

    // Members are addressed by a path with slashes, in which a number picks an array element:
    // models/0/name is the name of the first model. The last row names a member that the reply
    // gains.
    const std::vector<Case> cases {
        { [] (Reply r) { return r.withoutMember ("models"); }, "models", Json() },
        { [] (Reply r) { return r.withMember ("models", Json::object()); }, "models", Json::object() },
        { [] (Reply r) { return r.withMember ("models/0/name", 5); }, "models/0/name", 5 },
        { [] (Reply r) { return r.withMember ("link", "added"); }, "link", "added" },
    };

    for (auto& c : cases)
    {
        // The script serves one request, so each pass adds its own and uses it up before the next
        // pass begins.
        services.scriptServiceReply (Route::get ("models"), c.change);
        const auto result = getModels();
        ASSERT_EQ (result.status, 200) << c.member;
        auto reply = result.json();
        auto* value = reply.find (c.member);

        // Null stands for an absent member, so this table cannot express a member that is present
        // with the value null.
        if (c.expected.isNull())
            EXPECT_EQ (value, nullptr) << c.member;
        else
            EXPECT_TRUE (value != nullptr && *value == c.expected) << c.member << ": " << result.body;

        EXPECT_EQ (reply["workerModelId"].asNumber(), 2) << "the rest of the service's reply stays";
    }

    // Removing a member that is not there fails inside the server. The client still gets a proper
    // reply: status 500 with the reason in the message.
    services.scriptServiceReply (Route::get ("models"), [] (Reply r) { return r.withoutMember ("models/9"); });
    const auto broken = getModels();
    EXPECT_EQ (broken.status, 500);
    EXPECT_EQ (broken.json()["message"].asString(), "fake handler failed: the reply has no member models/9");
}

TEST_F (ScriptedReplyTest, HeldServiceReplyIsTheServicesOwnWhenReleased)
{
    services.scriptServiceReply (Route::get ("models"), [] (Reply r) { return r.withHold(); });
    // The async policy is needed. With the default policy the call could be put off until get(),
    // no request would be sent, and the wait below would run out.
    auto pending = std::async (std::launch::async, [this] { return getModels(); });

    // Releasing before the request is held would free nothing and leave the client waiting, so
    // this wait must come first. If it fails, the future's destructor still blocks until the
    // request ends, which the 10 s timeout bounds.
    ASSERT_TRUE (services.waitForHeldReplies (1, 5s));
    services.releaseHeldReplies();
    const auto result = pending.get();
    EXPECT_EQ (result.status, 200);
    // The body is the service's own model list, unlike a released hang(), which carries just an
    // empty object.
    EXPECT_EQ (result.json()["models"].elements().size(), canned::models().models.size());
}

TEST_F (ScriptedReplyTest, DelayHoldsBackTheStatusLine)
{
    services.script (Route::get ("models"), Reply::raw (200, "{}").withDelay (300ms));
    const auto result = getModels();
    EXPECT_EQ (result.status, 200);
    // Only the lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE (result.elapsed, 300ms);
}

TEST_F (ScriptedReplyTest, HangAnswersOnlyWhenReleased)
{
    services.script (Route::get ("models"), Reply::hang());
    auto pending = std::async (std::launch::async, [this] { return getModels(); });

    ASSERT_TRUE (services.waitForHeldReplies (1, 5s));
    // A timeout is the wanted outcome here: the request must still be open after 100 ms, although
    // the server has already seen it.
    EXPECT_EQ (pending.wait_for (100ms), std::future_status::timeout);
    services.releaseHeldReplies();

    const auto result = pending.get();
    EXPECT_EQ (result.status, 200);
    EXPECT_EQ (result.body, "{}");
    EXPECT_EQ (services.heldReplies(), 0u);
}

TEST_F (ScriptedReplyTest, HangLetsTheClientTimeOut)
{
    services.script (Route::get ("models"), Reply::hang());
    // The client gives up after 300 ms while nobody releases the reply. Tearing down the fixture
    // then depends on the server being able to stop with a request left hanging, which
    // StopEndsHangingRequestsPromptly checks.
    const auto result = getModels (300ms);
    EXPECT_EQ (result.code, CURLE_OPERATION_TIMEDOUT);
}

TEST_F (ScriptedReplyTest, ReleaseFreesOnlyThoseHeldNow)
{
    services.script (Route::get ("models"), Reply::hang(), Times::always());
    auto first = std::async (std::launch::async, [this] { return getModels(); });
    ASSERT_TRUE (services.waitForHeldReplies (1, 5s));
    services.releaseHeldReplies();
    // Waiting for the first reply before sending the second request keeps the two apart, so the
    // next wait for one held reply concerns the second request.
    EXPECT_EQ (first.get().status, 200);

    auto second = std::async (std::launch::async, [this] { return getModels(); });
    ASSERT_TRUE (services.waitForHeldReplies (1, 5s));
    // The earlier release must not stay in force for later requests, so this one has to be still
    // waiting until the second release.
    EXPECT_EQ (second.wait_for (100ms), std::future_status::timeout);
    services.releaseHeldReplies();
    EXPECT_EQ (second.get().status, 200);
}

TEST_F (ScriptedReplyTest, StopEndsHangingRequestsPromptly)
{
    // A server on the heap can be destroyed in the middle of the test, so that its shutdown can be
    // timed.
    auto owned = std::make_unique<FakeServices>();
    ASSERT_TRUE (owned->start());
    owned->script (Route::any(), Reply::hang(), Times::always());
    // The address is copied into the threads because they outlive the server object and must not
    // touch it.
    const auto url = owned->baseUrl() + "/models?productId=p";

    std::vector<std::future<HttpResult>> pending;

    for (int i = 0; i < 4; ++i)
        pending.push_back (std::async (std::launch::async, [url] { return perform (HttpCall::get (url)); }));

    // All four requests must have reached the server before it goes away; one that was still
    // connecting would fail with another code than the one expected below.
    ASSERT_TRUE (owned->waitForHeldReplies (4, 5s));
    const auto started = Clock::now();
    owned.reset();
    EXPECT_LT (Clock::now() - started, 2s);

    // curl reports this code when the connection closes before a single byte of a reply has come.
    for (auto& p : pending)
        EXPECT_EQ (p.get().code, CURLE_GOT_NOTHING);
}

TEST_F (ScriptedReplyTest, CloseWithoutReplyGivesNothing)
{
    services.script (Route::get ("models"), Reply::closeWithoutReply());
    EXPECT_EQ (getModels().code, CURLE_GOT_NOTHING);
    // A count of one shows that the request was recorded although it got no answer, and that it
    // was not sent again.
    EXPECT_EQ (services.requestCount(), 1u);
}

TEST_F (ScriptedReplyTest, CloseMidBodySendsTheAnnouncedPrefixOnly)
{
    // The header announces the full 100 bytes, but the connection closes after the first 10.
    services.script (Route::get ("models"), Reply::closeMidBody (200, std::string (100, 'x'), 10));
    RawConnection connection (services.port());
    ASSERT_TRUE (connection.send ("GET /models?productId=p HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE (connection.readUntilClosed (5s));

    const auto& reply = connection.received();
    EXPECT_NE (reply.find ("Content-Length: 100\r\n"), std::string::npos);
    // The four added characters skip the blank line that ends the headers, so the rest is the body
    // as sent.
    EXPECT_EQ (reply.substr (reply.find ("\r\n\r\n") + 4), std::string (10, 'x'));
    EXPECT_EQ (getModels().code, CURLE_OK) << "the script was used once";
}

TEST_F (ScriptedReplyTest, CloseMidBodyIsAPartialFileForCurl)
{
    services.script (Route::get ("models"), Reply::closeMidBody (200, std::string (100, 'x'), 10));
    const auto result = getModels();
    // curl compares what it received with Content-Length, finds 10 of 100 bytes and reports an
    // error, yet the bytes that did arrive are still in the result.
    EXPECT_EQ (result.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ (result.body, std::string (10, 'x'));
}

TEST_F (ScriptedReplyTest, CutChunkedBodyEndsWithoutTheLastChunk)
{
    services.script (Route::get ("models"), Reply::cutChunkedBody (200, "{\"models\": []}", 5));
    RawConnection connection (services.port());
    ASSERT_TRUE (connection.send ("GET /models?productId=p HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE (connection.readUntilClosed (5s));

    const auto& reply = connection.received();
    EXPECT_NE (reply.find ("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ (reply.find ("Content-Length"), std::string::npos);
    // The text is 14 bytes long, so its chunk size line reads e in hexadecimal. Five bytes follow,
    // and then the connection ends without the rest of the chunk or the closing zero-size chunk.
    EXPECT_EQ (reply.substr (reply.find ("\r\n\r\n") + 4), "e\r\n{\"mod");
}

TEST_F (ScriptedReplyTest, CutChunkedBodyFailsInCurl)
{
    services.script (Route::get ("models"), Reply::cutChunkedBody (200, "{\"models\": []}", 5));
    // The test asks only that the transfer fails and leaves open which error code curl picks.
    EXPECT_NE (getModels().code, CURLE_OK);
}

TEST_F (ScriptedReplyTest, RedirectToAnotherPortIsFollowedAndRecordedThere)
{
    // The second server has its own port, and its own record of requests shows where the
    // redirected call arrived.
    FakeServices other;
    ASSERT_TRUE (other.start());
    services.script (Route::get ("models"), Reply::redirect (other.baseUrl() + "/models?productId=moved"));

    auto call = HttpCall::get (services.baseUrl() + "/models?productId=p").header ("Authorization: Bearer secret");
    call.followRedirects = true;
    const auto result = perform (call);

    EXPECT_EQ (result.status, 200);
    // The status belongs to the final response, while the header lines also keep those of the
    // redirect before it.
    EXPECT_TRUE (result.hasHeaderLine ("HTTP/1.1 307 Temporary Redirect"));
    EXPECT_TRUE (result.hasHeaderLine ("Location: " + other.baseUrl() + "/models?productId=moved"));

    const auto arrived = other.lastRequest();
    // The request may be absent, so this must hold before the pointer accesses below.
    ASSERT_TRUE (arrived);
    EXPECT_EQ (arrived->target, "/models?productId=moved");
    EXPECT_EQ (services.lastRequest()->header ("Authorization"), "Bearer secret");
    EXPECT_FALSE (arrived->header ("Authorization")) << "curl drops credentials when the port changes";
}

TEST_F (ScriptedReplyTest, LargeBodyArrivesWhole)
{
    const std::size_t size = 6 * 1024 * 1024;
    services.script (Route::get ("models"), Reply::largeJson (size));
    const auto result = getModels();

    ASSERT_EQ (result.code, CURLE_OK);
    // Comparing the sizes instead of the texts keeps a failure from printing megabytes. The length
    // must be exactly 6 * 1024 * 1024 = 6291456 bytes.
    ASSERT_EQ (result.body.size(), size);
    EXPECT_TRUE (Json::parse (result.body));
}

TEST_F (ScriptedReplyTest, TrickleSendsAtTheGivenRate)
{
    // At 200 bytes a second, 100 bytes take about 0.5 s. The lower bound of 400 ms leaves some
    // slack, and the upper bound catches a rate that is far too slow.
    services.script (Route::get ("models"), Reply::raw (200, std::string (100, 'x')).withTrickle (200));
    const auto result = getModels();

    EXPECT_EQ (result.body, std::string (100, 'x'));
    EXPECT_GE (result.elapsed, 400ms);
    EXPECT_LT (result.elapsed, 3s);
}

TEST_F (ScriptedReplyTest, HeadersOfTheScriptAreSentInOrderAfterTheStatusLine)
{
    services.script (Route::get ("models"), Reply::raw (200, "{}").withHeader ("X-First", "1").withHeader ("X-Second", "2"));
    const auto result = getModels();
    // The indexed reads below need at least four lines, so a shorter list must end the test here.
    // Content-Type comes from the reply itself and stands before the added headers.
    ASSERT_GE (result.headerLines.size(), 4u);
    EXPECT_EQ (result.headerLines[0], "HTTP/1.1 200 OK");
    EXPECT_EQ (result.headerLines[1], "Content-Type: application/json");
    EXPECT_EQ (result.headerLines[2], "X-First: 1");
    EXPECT_EQ (result.headerLines[3], "X-Second: 2");
}

TEST (RefusedPort, NothingListensThere)
{
    const int port = FakeServices::refusedPort();
    ASSERT_GT (port, 0);

    const auto result = perform (HttpCall::get ("http://127.0.0.1:" + std::to_string (port) + "/models"));
    EXPECT_EQ (result.code, CURLE_COULDNT_CONNECT);
    // A refused connection fails at once. A long wait would mean that the attempt was left
    // unanswered instead.
    EXPECT_LT (result.elapsed, 2s);
}

TEST (StoppedServices, RefuseThenServeAgainOnTheSamePort)
{
    FakeServices services;
    ASSERT_TRUE (services.start());
    // The address is taken before the stop, so the later comparison shows that a restart keeps the
    // port and clients can go on using the same URL.
    const auto url = services.baseUrl() + "/models?productId=p";

    services.stop();
    EXPECT_EQ (perform (HttpCall::get (url)).code, CURLE_COULDNT_CONNECT);

    ASSERT_TRUE (services.start());
    EXPECT_EQ (services.baseUrl() + "/models?productId=p", url);
    // Stopping ends held requests, so this checks that the stopped state is cleared: a new request
    // must be held again and not end at once.
    services.script (Route::get ("models"), Reply::hang());
    auto pending = std::async (std::launch::async, [url] { return perform (HttpCall::get (url)); });

    ASSERT_TRUE (services.waitForHeldReplies (1, 5s)) << "holds work again after a restart";
    services.releaseHeldReplies();
    EXPECT_EQ (pending.get().status, 200);
}
