/*
 * Tests what the fake services record of each request and how they keep, close and drop
 * connections. Ordinary requests go through curl; RawConnection is used where the exact bytes or
 * the moment of sending matter. The tests wait for a reply, a close or a counter before they read
 * the records, since the server works alongside them.
 */
#include "FakeServices.h"
#include "HttpTestClient.h"
#include "RawConnection.h"

#include <gtest/gtest.h>

#include <set>

using namespace oqfake;
using namespace oqfake::test;
using namespace std::chrono_literals;

namespace
{
    class RecordingTest : public ::testing::Test
    {
    protected:
        FakeServices services;

        void SetUp() override { ASSERT_TRUE (services.start()); }

        // Sends the bytes, half-closes and reads until the server closes, so the request has been
        // dealt with on return. It uses EXPECT because the ASSERT macros need a function that
        // returns void.
        std::string rawRequest (const std::string& bytes)
        {
            RawConnection connection (services.port());
            EXPECT_TRUE (connection.send (bytes));
            EXPECT_TRUE (connection.finishSending());
            EXPECT_TRUE (connection.readUntilClosed (5s));
            return connection.received();
        }
    };
} // namespace

TEST_F (RecordingTest, BaseUrlNamesTheLoopbackPort)
{
    EXPECT_GT (services.port(), 0);
    EXPECT_EQ (services.baseUrl(), "http://127.0.0.1:" + std::to_string (services.port()));
}

TEST_F (RecordingTest, HeadersAreKeptInWireOrderWithTheirSpelling)
{
    // "X-Empty:" has neither a value nor a space after the colon and must still be recorded, with
    // an empty value.
    rawRequest ("GET /models?productId=p HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: probe\r\nAccept: */*\r\n"
                "Authorization: Bearer abc\r\nContent-Type: application/json\r\nX-Empty:\r\n\r\n");

    const auto request = services.lastRequest();
    ASSERT_TRUE (request);
    const std::vector<Header> expected { { "Host", "127.0.0.1" }, { "User-Agent", "probe" }, { "Accept", "*/*" },
                                         { "Authorization", "Bearer abc" }, { "Content-Type", "application/json" },
                                         { "X-Empty", "" } };
    EXPECT_EQ (request->headers, expected);
    EXPECT_EQ (request->method, "GET");
    EXPECT_EQ (request->version, "HTTP/1.1");
    EXPECT_EQ (request->bearerToken(), "abc");
    // Lookup ignores case, although the recorded list keeps the spelling that was sent.
    EXPECT_EQ (request->header ("content-TYPE"), "application/json");
}

TEST_F (RecordingTest, TargetIsRecordedExactlyAsSent)
{
    // The escapes would expose any decoding: "a%2Bb" would turn into "a+b" and "c+d" into "c d".
    // "x=" is present but empty, while "z" is absent and gives no value at all.
    const std::string target = "/upload/d1?sig=a%2Bb&x=&y=c+d";
    services.script (Route::any(), Reply::empty (200));
    const auto result = perform (HttpCall::withBody ("PUT", services.baseUrl() + target, "[]", "application/x-www-form-urlencoded"));
    ASSERT_EQ (result.code, CURLE_OK);

    const auto request = services.lastRequest();
    ASSERT_TRUE (request);
    EXPECT_EQ (request->target, target);
    EXPECT_EQ (request->path(), "/upload/d1");
    EXPECT_EQ (request->query(), "sig=a%2Bb&x=&y=c+d");
    EXPECT_EQ (request->queryValue ("sig"), "a%2Bb");
    EXPECT_EQ (request->queryValue ("x"), "");
    EXPECT_EQ (request->queryValue ("y"), "c+d");
    EXPECT_FALSE (request->queryValue ("z"));
}

TEST_F (RecordingTest, BodyBytesAreRecordedRaw)
{
    // 18 bytes with a two-byte character, a line break and a zero byte, so handling the body as a
    // C string would cut it after 13.
    const std::string body = std::string ("{\"a\": \"\xc3\xa9\"}\r\n") + std::string (1, '\0') + "tail";
    perform (HttpCall::withBody ("POST", services.baseUrl() + "/anything", body));

    const auto request = services.lastRequest();
    ASSERT_TRUE (request);
    EXPECT_EQ (request->body, body);
    EXPECT_EQ (request->header ("Content-Length"), std::to_string (body.size()));
}

TEST_F (RecordingTest, EachConnectionHasItsOwnIdAndCloses)
{
    for (int i = 0; i < 3; ++i)
        perform (HttpCall::get (services.baseUrl() + "/models?productId=p"));

    const auto requests = services.requests();
    ASSERT_EQ (requests.size(), 3u);
    // A set drops duplicates, so three entries prove three different ids.
    std::set<int> ids;

    for (auto& r : requests)
        ids.insert (r.connectionId);

    EXPECT_EQ (ids.size(), 3u);
    EXPECT_LE (requests[0].arrivedAt, requests[1].arrivedAt);
    // The server may note a close only after the client has its reply, so the closing times are
    // polled. The predicate needs all three connections to be closed.
    EXPECT_TRUE (services.waitUntil ([&]
                                     {
                                         for (auto& c : services.connections())
                                             if (! c.closedAt)
                                                 return false;
                                         return services.connections().size() == 3;
                                     },
                                     5s));
}

TEST_F (RecordingTest, AnswersExpectContinueBeforeTheBodyIsSent)
{
    RawConnection connection (services.port());
    ASSERT_TRUE (connection.send ("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
    // The body is still unsent here. A server that waited for it before answering would let this
    // read run into its time limit.
    ASSERT_TRUE (connection.readUntil ("\r\n\r\n", 5s));
    // The exact comparison also shows that no final reply was sent ahead of the body.
    EXPECT_EQ (connection.received(), "HTTP/1.1 100 Continue\r\n\r\n");

    ASSERT_TRUE (connection.send ("hello"));
    ASSERT_TRUE (connection.finishSending());
    ASSERT_TRUE (connection.readUntilClosed (5s));
    EXPECT_EQ (services.lastRequest()->body, "hello");
}

TEST_F (RecordingTest, CurlLargeUploadWithExpectContinueArrivesWhole)
{
    // Without the fake's 100 Continue, curl would hold the body back for its whole 30 s
    // wait; a busy machine sends 2 MiB well inside the bound.
    const std::string body (2 * 1024 * 1024, 'b');
    auto call = HttpCall::withBody ("POST", services.baseUrl() + "/big", body).header ("Expect: 100-continue");
    call.expectContinueTimeout = 30s;
    // Longer than the 30 s wait, so a missing 100 Continue shows up as a slow transfer in the
    // `elapsed` check and not as a curl timeout.
    call.timeout = 60s;
    const auto result = perform (call);
    ASSERT_EQ (result.code, CURLE_OK);
    ASSERT_LT (result.elapsed, 15s) << "curl waited for a 100 Continue that never came";
    EXPECT_EQ (services.lastRequest()->body, body);
}

TEST_F (RecordingTest, ChunkedRequestBodyIsDecoded)
{
    // Chunk sizes are hexadecimal byte counts: 5 for "hello" and 7 for ", world", 12 in all. The
    // extension after the semicolon and the trailer after the zero chunk must not end up in the
    // body.
    rawRequest ("POST /chunks HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nTrailer: t\r\n\r\n");
    EXPECT_EQ (services.lastRequest()->body, "hello, world");
}

TEST_F (RecordingTest, AnHttp11ConnectionCarriesRequestsUntilOneAsksToClose)
{
    // Each reply has a word of its own because readUntil searches everything received so far; a
    // repeated word would match the earlier reply.
    services.script (Route::get ("first"), Reply::raw (200, "first"));
    services.script (Route::post ("second"), Reply::raw (200, "second"));
    services.script (Route::get ("third"), Reply::raw (200, "third"));

    RawConnection connection (services.port());
    ASSERT_TRUE (connection.send ("GET /first HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE (connection.readUntil ("first", 5s));
    EXPECT_NE (connection.received().find ("\r\nConnection: keep-alive\r\n"), std::string::npos) << connection.received();

    // On a connection that stays open, Content-Length is what marks the end of this body; no close
    // follows it.
    ASSERT_TRUE (connection.send ("POST /second HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody"));
    ASSERT_TRUE (connection.readUntil ("second", 5s));

    // The client asks for the close here. Without that the connection would stay open and
    // readUntilClosed would time out.
    ASSERT_TRUE (connection.send ("GET /third HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE (connection.readUntilClosed (5s));
    EXPECT_NE (connection.received().find ("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_NE (connection.received().find ("third"), std::string::npos);

    const auto requests = services.requests();
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[1].body, "body");
    // The first and third request share a connection id, and a single connection was recorded for
    // all three.
    EXPECT_EQ (requests[0].connectionId, requests[2].connectionId);
    EXPECT_EQ (services.connections().size(), 1u);
}

TEST_F (RecordingTest, OnlyHttp11ConnectionsWithCompleteRepliesStayOpen)
{
    // One reason to close per row: the protocol version, a header in the reply, or a body that
    // ends early, after which the client could not tell where a next reply begins.
    struct Case
    {
        const char* name;
        std::string request;
        Reply reply;
    };

    const Case cases[] {
        { "HTTP/1.0", "GET /x HTTP/1.0\r\n\r\n", Reply::raw (200, "{}") },
        { "the reply asks to close", "GET /x HTTP/1.1\r\nHost: x\r\n\r\n", Reply::raw (200, "{}").withHeader ("Connection", "close") },
        { "a body cut short", "GET /x HTTP/1.1\r\nHost: x\r\n\r\n", Reply::closeMidBody (200, "{\"a\": 1}", 3) },
    };

    for (const auto& c : cases)
    {
        // Adds the row's name to failure messages, as all rows share the same checks.
        SCOPED_TRACE (c.name);
        services.script (Route::get ("x"), c.reply);

        RawConnection connection (services.port());
        ASSERT_TRUE (connection.send (c.request));
        // Unlike rawRequest, this test does not half-close, so the server has to end the
        // connection of its own accord.
        EXPECT_TRUE (connection.readUntilClosed (5s));
    }
}

TEST_F (RecordingTest, IdleConnectionsAreDroppedWhenAsked)
{
    services.script (Route::get ("x"), Reply::raw (200, "done"));
    // Keeps the second connection in the middle of a request until the held replies are released.
    services.script (Route::get ("held"), Reply::hang());

    RawConnection idle (services.port());
    ASSERT_TRUE (idle.send ("GET /x HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE (idle.readUntil ("done", 5s));

    RawConnection busy (services.port());
    ASSERT_TRUE (busy.send ("GET /held HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Both states must be reached before the drop. The idle client having its reply does not yet
    // mean that the server counts the connection as idle.
    ASSERT_TRUE (services.waitForHeldReplies (1, 5s));
    ASSERT_TRUE (services.waitForIdleConnections (1, 5s));

    services.dropIdleConnections();
    EXPECT_TRUE (idle.readUntilClosed (5s));

    services.releaseHeldReplies();
    // The busy connection still gets its reply after the release, which shows that the drop passed
    // it over.
    EXPECT_TRUE (busy.readUntil ("{}", 5s)) << "a connection in the middle of a request was dropped";
}

TEST_F (RecordingTest, MalformedRequestIsDroppedWithoutRecording)
{
    // The first text is no request line; the second has a good request line but a header without a
    // colon. Both connections are counted, yet neither request is recorded.
    rawRequest ("NONSENSE\r\n\r\n");
    rawRequest ("GET / HTTP/1.1\r\nno colon here\r\n\r\n");
    EXPECT_EQ (services.requestCount(), 0u);
    EXPECT_EQ (services.connections().size(), 2u);
}

TEST_F (RecordingTest, WaitForRequestsTimesOutWhenTooFewArrive)
{
    perform (HttpCall::get (services.baseUrl() + "/models?productId=p"));
    EXPECT_TRUE (services.waitForRequests (1, 1s));
    // These two waits are meant to run out, so they are short. In the second, one request has
    // arrived, but as a GET it does not count for the POST route.
    EXPECT_FALSE (services.waitForRequests (2, 50ms));
    EXPECT_FALSE (services.waitForRequests (1, 50ms, Route::post ("models")));
}

TEST_F (RecordingTest, CountsPerRoute)
{
    perform (HttpCall::get (services.baseUrl() + "/models?productId=p"));
    perform (HttpCall::get (services.baseUrl() + "/models?productId=q"));
    perform (HttpCall::get (services.baseUrl() + "/me"));

    EXPECT_EQ (services.requestCount(), 3u);
    // The query plays no part in matching, so productId=p and productId=q both count.
    EXPECT_EQ (services.requestCount (Route::get ("models")), 2u);
    // A route may be written with or without the leading slash.
    EXPECT_EQ (services.requestCount (Route::get ("/me")), 1u);
    EXPECT_EQ (services.requestCount (Route::post ("models")), 0u);
    // Gives the latest request of that route, not the later one to /me.
    EXPECT_EQ (services.lastRequest (Route::get ("models"))->target, "/models?productId=q");

    services.clearRequests();
    EXPECT_EQ (services.requestCount(), 0u);
}
