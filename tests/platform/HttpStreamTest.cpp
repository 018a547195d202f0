/*
 * Runs HttpStream against a scripted server on this machine and checks both what the caller reads
 * and what the server received. A test scripts a reply for a route, builds the stream, sets its
 * options, and then calls connect(), which returns once the headers are in. The body is read
 * afterwards, so isError() matters both after connecting and after reading. Further tests cover
 * redirects, broken or stalled replies, and cancels from another thread.
 */
#include "platform/HttpStream.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>

using oq::platform::HttpStream;
using oqfake::FakeServices;
using oqfake::Reply;
using oqfake::Route;
using oqfake::Times;

namespace
{
    using namespace std::chrono_literals;

    class HttpStreamTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (services.start());
        }

        // Takes the path with its leading slash, whereas the routes are scripted without one:
        // "/things" is answered by Route::get ("things").
        juce::URL url (const std::string& path) const
        {
            return juce::URL (juce::String (services.baseUrl() + path));
        }

        // Connects on a thread of its own, so that a hanging stream fails the test
        // instead of blocking it.
        static bool connectWithin (HttpStream& stream, std::chrono::seconds deadline)
        {
            auto connected = std::async (std::launch::async, [&stream] { return stream.connect(); });

            if (connected.wait_for (deadline) != std::future_status::ready)
            {
                // A future from std::async waits for its thread when it is destroyed, so leaving
                // early would still block. The cancel has to end the connect() that get() then
                // waits for.
                stream.cancel();
                ADD_FAILURE() << "connect did not return";
            }

            return connected.get();
        }

        FakeServices services;
    };
} // namespace

TEST_F (HttpStreamTest, aGetReadsStatusHeadersAndBody)
{
    services.script (Route::get ("things"), Reply::raw (201, R"({"a": 1})").withHeader ("X-Thing", "one"));

    HttpStream stream (url ("/things?x=1"), false);
    // Several headers go in one string, parted by CRLF, with none needed after the last.
    stream.withExtraHeaders ("Authorization: Bearer t\r\nX-Extra: 2");

    ASSERT_TRUE (stream.connect());
    EXPECT_FALSE (stream.isError());
    EXPECT_EQ (stream.getStatusCode(), 201);
    // The server sent X-Thing, so the lookup must ignore case, as HTTP header names do.
    EXPECT_EQ (stream.getResponseHeaders()["x-thing"], "one");
    // The length is in bytes and known before the body is read: {"a": 1} has 8.
    EXPECT_EQ (stream.getTotalLength(), 8);
    EXPECT_EQ (stream.readEntireStreamAsString(), R"({"a": 1})");
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_FALSE (stream.isError());

    const auto request = services.lastRequest();
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->method, "GET");
    EXPECT_EQ (request->target, "/things?x=1");
    EXPECT_EQ (request->header ("Authorization"), std::optional<std::string> ("Bearer t"));
    EXPECT_EQ (request->header ("X-Extra"), std::optional<std::string> ("2"));
    EXPECT_TRUE (request->body.empty());
}

TEST_F (HttpStreamTest, anEmptyBodyReadsAsEmpty)
{
    // Three ways to have no body: a status that never carries one, a body of length zero, and a
    // chunked body with no data in it.
    for (const auto& reply : { Reply::empty (204), Reply::raw (200, ""), Reply::raw (200, "").withChunkedBody() })
    {
        services.script (Route::get ("empty"), reply);

        HttpStream stream (url ("/empty"), false);

        ASSERT_TRUE (stream.connect());
        EXPECT_EQ (stream.getStatusCode(), reply.status);
        EXPECT_EQ (stream.readEntireStreamAsString(), "");
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_FALSE (stream.isError());
    }
}

TEST_F (HttpStreamTest, theMethodFollowsTheBodyUnlessNamed)
{
    struct Case
    {
        const char* name;
        const char* command; // empty: the stream's own choice
        const char* body;
        const char* headers;
        const char* method;
        // Without a value, the server must have received no such header at all.
        std::optional<std::string> contentType;
    };

    // With no command given, a body turns the request into a POST. The form type is filled in only
    // when the caller names no type, and a named verb without a body gets none.
    const Case cases[] {
        { "bodySendsAPost", "", "a=1", "", "POST", "application/x-www-form-urlencoded" },
        { "aGivenContentTypeIsKept", "", "{}", "Content-Type: application/json", "POST", "application/json" },
        { "aNamedVerbWithABody", "PATCH", "{\"b\": 2}", "Content-Type: application/json", "PATCH", "application/json" },
        { "aNamedVerbWithoutABody", "DELETE", "", "", "DELETE", std::nullopt },
    };

    services.script (Route::anyMethod ("things"), Reply::raw (200, "{}"), Times::always());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Keeps lastRequest() from returning the previous case's request if this one sends
        // nothing.
        services.clearRequests();

        HttpStream stream (url ("/things").withPOSTData (c.body), false);
        stream.withExtraHeaders (c.headers);

        if (*c.command != 0)
            stream.withCustomRequestCommand (c.command);

        ASSERT_TRUE (stream.connect());
        EXPECT_EQ (stream.getStatusCode(), 200);
        EXPECT_EQ (stream.readEntireStreamAsString(), "{}");

        const auto request = services.lastRequest();
        ASSERT_TRUE (request.has_value());
        EXPECT_EQ (request->method, c.method);
        EXPECT_EQ (request->body, c.body);
        EXPECT_EQ (request->header ("Content-Type"), c.contentType);
        EXPECT_EQ (request->header ("Expect"), std::nullopt) << "no wait for a 100 Continue";
    }
}

TEST_F (HttpStreamTest, parametersGoIntoTheBodyWhenAsked)
{
    services.script (Route::post ("token"), Reply::raw (200, "{}"));

    // The true moves the parameters from the query into the body, so the target the server sees is
    // the bare path. The space in "a b" is sent as %20, not as a plus sign.
    HttpStream stream (url ("/token").withParameter ("grant", "a b").withParameter ("id", "7"), true);

    ASSERT_TRUE (stream.connect());

    const auto request = services.lastRequest();
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->method, "POST");
    EXPECT_EQ (request->target, "/token");
    EXPECT_EQ (request->body, "grant=a%20b&id=7");
}

TEST_F (HttpStreamTest, aBodyHandedOverTakesThePlaceOfTheUrlsOwn)
{
    struct Case
    {
        const char* name;
        juce::URL url;
        bool parametersInBody;
        const char* body;
        const char* method;
        const char* sent;
    };

    // The block handed over replaces POST data but is appended to parameters, so the caller
    // supplies the joining "&": "a=1" and "&b=2" give "a=1&b=2". An empty block also replaces
    // "old", which leaves a GET, so it is not the same as leaving the argument out.
    const Case cases[] {
        { "replacesThePostData", url ("/things").withPOSTData ("old"), false, "new", "POST", "new" },
        { "followsTheParameters", url ("/things").withParameter ("a", "1"), true, "&b=2", "POST", "a=1&b=2" },
        { "anEmptyOneLeavesNoBody", url ("/things").withPOSTData ("old"), false, "", "GET", "" },
    };

    services.script (Route::anyMethod ("things"), Reply::raw (200, "{}"), Times::always());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services.clearRequests();

        // strlen leaves the terminating NUL out of the body.
        HttpStream stream (c.url, c.parametersInBody, juce::MemoryBlock (c.body, std::strlen (c.body)));
        ASSERT_TRUE (stream.connect());

        const auto request = services.lastRequest();
        ASSERT_TRUE (request.has_value());
        EXPECT_EQ (request->method, c.method);
        EXPECT_EQ (request->target, "/things");
        EXPECT_EQ (request->body, c.sent);
    }
}

TEST_F (HttpStreamTest, redirectsKeepTheBodyOnlyWhereHttpDoes)
{
    for (const auto status : { 301, 302, 303, 307, 308 })
    {
        SCOPED_TRACE (status);
        // The scripts below answer without limit, so those of the previous status have to go
        // first.
        services.clearScripts();
        services.script (Route::anyMethod ("old"), Reply::redirect (services.baseUrl() + "/moved/here", status), Times::always());
        services.script (Route::anyMethod ("moved/here"), Reply::raw (200, R"({"moved": true})"), Times::always());

        {
            HttpStream followed (url ("/old"), false);
            ASSERT_TRUE (followed.connect());
            EXPECT_EQ (followed.getStatusCode(), 200);
            EXPECT_EQ (followed.readEntireStreamAsString(), R"({"moved": true})");
        }

        {
            HttpStream kept (url ("/old"), false);
            // With no redirects to follow, the redirect itself is the reply: connect() succeeds
            // and the caller sees its status and Location.
            kept.withNumRedirectsToFollow (0);
            ASSERT_TRUE (kept.connect());
            EXPECT_EQ (kept.getStatusCode(), status);
            EXPECT_EQ (kept.getResponseHeaders()["Location"], juce::String (services.baseUrl() + "/moved/here"));
        }

        // 307 and 308 require the same method and body at the new address. 303 asks for a GET
        // instead, and 301 and 302 let a client turn a POST into one.
        const auto keepsBody = status == 307 || status == 308;

        for (const auto* method : { "POST", "PATCH", "PUT" })
        {
            SCOPED_TRACE (method);
            services.clearRequests();

            HttpStream withBody (url ("/old").withPOSTData ("{\"a\": 1}"), false);
            withBody.withCustomRequestCommand (method);
            // Asks the server afresh at each call, so it has to be called after connect() to see
            // the redirected request.
            const auto moved = [this] { return services.requests (Route::anyMethod ("moved/here")); };

            if (keepsBody)
            {
                ASSERT_TRUE (withBody.connect());
                EXPECT_EQ (withBody.getStatusCode(), 200);
                ASSERT_EQ (moved().size(), 1u);
                EXPECT_EQ (moved()[0].method, method);
                EXPECT_EQ (moved()[0].body, "{\"a\": 1}");
            }
            else
            {
                // The stream refuses the redirect instead of following it without the body, and
                // getRedirectFailure() tells this apart from a network error.
                EXPECT_FALSE (withBody.connect());
                EXPECT_TRUE (withBody.isError());
                EXPECT_EQ (withBody.getRedirectFailure(), HttpStream::RedirectFailure::wouldDropBody);
                EXPECT_TRUE (moved().empty()) << "sent on without its body";
            }
        }
    }
}

TEST_F (HttpStreamTest, redirectsStayOnTheWebAndEndAfterFive)
{
    // The FTP address uses the fake server's own port, so an attempt to reach it would show up as
    // a second connection.
    const auto ftp = "ftp://127.0.0.1:" + std::to_string (services.port()) + "/x";
    services.script (Route::get ("to-ftp"), Reply::redirect (ftp, 302));
    services.script (Route::get ("loop"), Reply::redirect (services.baseUrl() + "/loop", 307), Times::always());

    HttpStream toFtp (url ("/to-ftp"), false);
    EXPECT_FALSE (toFtp.connect());
    EXPECT_EQ (toFtp.getRedirectFailure(), HttpStream::RedirectFailure::notWebAddress);
    EXPECT_EQ (services.connections().size(), 1u) << "the FTP address was connected to";

    HttpStream looping (url ("/loop"), false);
    // Asking for 50 does not lift the stream's own limit of five. The loop answers without end, so
    // that limit is what stops it.
    looping.withNumRedirectsToFollow (50);
    EXPECT_FALSE (looping.connect());
    EXPECT_EQ (looping.getRedirectFailure(), HttpStream::RedirectFailure::tooMany);
    EXPECT_EQ (services.requestCount (Route::get ("loop")), 6u) << "the first request and five redirects";
}

TEST_F (HttpStreamTest, aReplyCutShortIsAnError)
{
    // One reply breaks off a plain body and the other a chunked one, as the two mark their end in
    // different ways.
    const Reply replies[] {
        Reply::closeMidBody (200, R"({"long": "reply that stops"})", 5),
        Reply::cutChunkedBody (200, R"({"long": "reply that stops"})", 5),
    };

    for (const auto& reply : replies)
    {
        services.script (Route::get ("cut"), reply);

        HttpStream stream (url ("/cut"), false);

        // The cut may show while connecting or only while reading, and both are accepted. In the
        // second case the stream must also count as exhausted, so that a loop reading to the end
        // stops.
        if (stream.connect())
        {
            stream.readEntireStreamAsString();
            EXPECT_TRUE (stream.isExhausted());
        }

        EXPECT_TRUE (stream.isError());
    }
}

TEST_F (HttpStreamTest, failedConnectionsAreErrors)
{
    services.script (Route::get ("silent"), Reply::closeWithoutReply());

    // The first address refuses the connection. The second accepts it and the request, then closes
    // without a reply.
    const juce::URL urls[] {
        juce::URL ("http://127.0.0.1:" + juce::String (FakeServices::refusedPort()) + "/x"),
        url ("/silent"),
    };

    for (const auto& address : urls)
    {
        SCOPED_TRACE (address.toString (true));
        HttpStream stream (address, false);

        EXPECT_FALSE (stream.connect());
        EXPECT_TRUE (stream.isError());
        // A stream that never connected reads as empty, and a null buffer of size zero is
        // accepted.
        EXPECT_EQ (stream.read (nullptr, 0), 0);
    }
}

TEST_F (HttpStreamTest, aStalledReplyEndsAtTheTimeOut)
{
    services.script (Route::get ("slow"), Reply::hang());

    HttpStream stream (url ("/slow"), false);
    stream.withConnectionTimeout (1000);

    // The time-out is 1000 ms and the deadline 30 s, so a working time-out ends the connect long
    // before connectWithin would cancel it and report a failure.
    EXPECT_FALSE (connectWithin (stream, 30s));
    EXPECT_TRUE (stream.isError());
}

TEST_F (HttpStreamTest, aCancelFromAnotherThreadEndsTheConnectAndTheRead)
{
    services.script (Route::get ("hang"), Reply::hang());

    HttpStream waiting (url ("/hang"), false);
    // The future is declared after the stream that its thread uses, so it is destroyed first and
    // waits for the thread while the stream still exists.
    auto connected = std::async (std::launch::async, [&waiting] { return waiting.connect(); });

    // Once the server holds the request, connect() is waiting for the reply. An earlier cancel
    // would test a stream that had not yet sent anything.
    ASSERT_TRUE (services.waitForHeldReplies (1, 10s));
    waiting.cancel();

    ASSERT_EQ (connected.wait_for (30s), std::future_status::ready) << "the cancel did not wake the connect";
    EXPECT_FALSE (connected.get());
    EXPECT_TRUE (waiting.isError());

    // Mid-body: the headers are in, the rest trickles. The cancel comes once the first
    // bytes were read, while the reader waits for the next.
    services.script (Route::get ("trickle"), Reply::raw (200, std::string (4000, 'x')).withTrickle (200));

    HttpStream reading (url ("/trickle"), false);
    ASSERT_TRUE (reading.connect());

    std::promise<void> firstBytes;
    auto read = std::async (std::launch::async, [&reading, &firstBytes]
    {
        char first = 0;
        const auto count = reading.read (&first, 1);
        // Signals after the first read returns, so the cancel that follows falls inside the body
        // and not before it.
        firstBytes.set_value();
        return count + reading.readEntireStreamAsString().length();
    });

    ASSERT_EQ (firstBytes.get_future().wait_for (30s), std::future_status::ready) << "no trickled byte arrived";
    reading.cancel();

    ASSERT_EQ (read.wait_for (30s), std::future_status::ready) << "the cancel did not wake the read";
    const auto total = read.get();
    EXPECT_GE (total, 1);
    // At least one byte shows that the body had begun, and fewer than 4000 that the cancel cut it
    // short. The body is ASCII, so the string's length equals its bytes.
    EXPECT_LT (total, 4000);
    EXPECT_TRUE (reading.isError());
}

TEST_F (HttpStreamTest, aStreamCancelledBeforeItConnectsSendsNothing)
{
    HttpStream stream (url ("/never"), false);
    // The cancel must last: a connect() that comes later fails at once and the server sees no
    // request.
    stream.cancel();

    EXPECT_FALSE (stream.connect());
    EXPECT_TRUE (stream.isError());
    EXPECT_EQ (services.requestCount(), 0u);
}

TEST_F (HttpStreamTest, aLargeReplyArrivesWhole)
{
    constexpr std::size_t size = 3 * 1024 * 1024;
    // 3 MiB in a chunked body, which announces no total length, so the stream has to find the end
    // from the chunks.
    services.script (Route::get ("large"), Reply::largeJson (size).withChunkedBody());

    HttpStream stream (url ("/large"), false);

    ASSERT_TRUE (stream.connect());
    // Compares UTF-8 bytes, since length() would count characters.
    EXPECT_EQ ((std::size_t) stream.readEntireStreamAsString().getNumBytesAsUTF8(), size);
    EXPECT_FALSE (stream.isError());
    EXPECT_EQ (stream.getPosition(), (juce::int64) size);
    // Moving to the current position succeeds because nothing has to be read again. Going back to
    // 0 would need bytes that were already handed out.
    EXPECT_TRUE (stream.setPosition ((juce::int64) size));
    EXPECT_FALSE (stream.setPosition (0)) << "a reply cannot seek back";
}
