/*
 * Checks when HttpStreams that are given one ConnectionShare reuse a kept connection and when they
 * have to open another. The tests watch this from the server's side: FakeServices records requests
 * and connections, and connection ids and counts show which connection carried what. Simple
 * requests go through fetch, which reads the reply to its end, while a test that needs an
 * unfinished or failing stream builds its own. A test first warms a connection, then disturbs it,
 * and notes its id before the next request replaces the last one recorded.
 */
#include "platform/ConnectionShare.h"
#include "platform/HttpStream.h"
#include "platform/ReplyBody.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>

using oq::platform::ConnectionShare;
using oq::platform::HttpStream;
using oqfake::FakeServices;
using oqfake::Reply;
using oqfake::Route;
using oqfake::Times;

namespace
{
    using namespace std::chrono_literals;

    class ConnectionShareTest : public testing::Test
    {
    protected:
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        void SetUp() override
        {
            ASSERT_TRUE (services.start());
        }

        juce::URL url (const std::string& path, const FakeServices& server) const
        {
            return juce::URL (juce::String (server.baseUrl() + path));
        }

        juce::URL url (const std::string& path) const { return url (path, services); }

        // The status of a whole reply read through the share; -1 when the request failed.
        int fetch (const juce::URL& address, juce::MemoryBlock body = {})
        {
            HttpStream stream (address, false, std::move (body), share);
            stream.withConnectionTimeout (20000);

            if (! stream.connect())
                return -1;

            // The reply is drained because a stream left mid-reply loses its connection. The error
            // is asked for again afterwards, since a body can fail after connect() succeeded.
            stream.readEntireStreamAsString();
            return stream.isError() ? -1 : stream.getStatusCode();
        }

        // Call it once a request has reached services: it dereferences the optional that
        // lastRequest() returns.
        int lastConnectionId() const { return services.lastRequest()->connectionId; }

        // The server notices a close some time after the client makes it, so this polls for up to
        // ten seconds. An id that the server does not list counts as not closed.
        bool connectionClosed (int id) const
        {
            return services.waitUntil ([this, id]
                                       {
                                           for (const auto& connection : services.connections())
                                               if (connection.id == id)
                                                   return connection.closedAt.has_value();

                                           return false;
                                       },
                                       10s);
        }

        FakeServices services;
        // Declared after services and so destroyed before it: the fixture lets go of the share
        // while the server still exists.
        std::shared_ptr<ConnectionShare> share = std::make_shared<ConnectionShare>();
    };
} // namespace

TEST_F (ConnectionShareTest, requestsToOneServerTakeTheConnectionTheLastOneLeftOpen)
{
    FakeServices other;
    ASSERT_TRUE (other.start());

    // Alternating between the servers shows that a kept connection is matched to its server, not
    // just taken as the latest one. The eight requests need two connections in all.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (fetch (url ("/models?productId=p")), 200);
        EXPECT_EQ (fetch (url ("/models?productId=p", other)), 200);
    }

    EXPECT_EQ (services.requestCount(), 4u);
    EXPECT_EQ (services.connections().size(), 1u);
    EXPECT_EQ (other.connections().size(), 1u) << "a connection went to another port";

    HttpStream closing (url ("/models?productId=p"), false, {}, share);
    closing.withExtraHeaders ("Connection: close");
    ASSERT_TRUE (closing.connect());
    closing.readEntireStreamAsString();
    // Read before the next fetch, whose request would become the last one.
    const auto closedId = lastConnectionId();

    EXPECT_TRUE (connectionClosed (closedId)) << "the fake kept a connection the client asked to close";
    EXPECT_EQ (fetch (url ("/models?productId=p")), 200);
    EXPECT_NE (lastConnectionId(), closedId);
}

TEST_F (ConnectionShareTest, aConnectionLeftMidReplyIsClosedNotReused)
{
    struct Case
    {
        const char* name;
        // Called on a connected stream whose reply is unfinished. The stream is destroyed right
        // after it returns.
        std::function<void (HttpStream&)> leave;
    };

    const Case cases[] {
        { "cancelled", [] (HttpStream& stream)
          {
              char some[16];
              // This read takes at most 16 of the 4000 bytes, so the cancel falls inside the body.
              stream.read (some, sizeof (some));
              stream.cancel();
              stream.read (some, sizeof (some));
          } },
        { "stopped at the reply limit", [] (HttpStream& stream) { oq::platform::readReplyBody (stream, 64); } },
        { "dropped unread", [] (HttpStream&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The trickled body is still arriving when the stream is left. With a reply already
        // complete, keeping the connection would be right and the test would prove nothing.
        services.script (Route::get ("slow"), Reply::raw (200, std::string (4000, 'x')).withTrickle (400));

        {
            // The inner scope ends the stream before the checks. For the case that does nothing,
            // the destructor alone has to give up the connection.
            HttpStream stream (url ("/slow"), false, {}, share);
            ASSERT_TRUE (stream.connect());
            c.leave (stream);
        }

        const auto leftId = lastConnectionId();
        EXPECT_TRUE (connectionClosed (leftId));
        EXPECT_EQ (fetch (url ("/models?productId=p")), 200);
        EXPECT_NE (lastConnectionId(), leftId);
    }
}

TEST_F (ConnectionShareTest, aRequestWithABodyWhoseReusedConnectionDiesIsNotSentAgain)
{
    for (const auto* method : { "POST", "PUT" })
    {
        SCOPED_TRACE (method);
        services.clearRequests();
        services.script (Route::anyMethod ("dies"), Reply::closeWithoutReply(), Times::always());
        // Leaves a warm connection for the next stream to take. Without it the request would fail
        // on a new connection and say nothing about reuse.
        ASSERT_EQ (fetch (url ("/models?productId=p")), 200);
        const auto warmId = lastConnectionId();

        HttpStream stream (url ("/dies"), false, juce::MemoryBlock ("{}", 2), share);
        stream.withCustomRequestCommand (method);

        EXPECT_FALSE (stream.connect());
        EXPECT_TRUE (stream.isError());
        // A server that closes without replying may already have acted on the request, so sending
        // it again could apply it twice.
        EXPECT_EQ (services.requestCount (Route::anyMethod ("dies")), 1u) << "sent again on a new connection";
        EXPECT_EQ (lastConnectionId(), warmId) << "the connection was not reused";
        services.clearScripts();
    }
}

TEST_F (ConnectionShareTest, aGetWhoseReusedConnectionDiesIsAskedOnceMoreOnANewOne)
{
    ASSERT_EQ (fetch (url ("/models?productId=p")), 200);
    // The two replies are used in order: the first attempt loses its connection and the second
    // gets the 200. With the retry, the server counts two requests for one fetch.
    services.script (Route::get ("flaky"), Reply::closeWithoutReply());
    services.script (Route::get ("flaky"), Reply::raw (200, "{}"));

    EXPECT_EQ (fetch (url ("/flaky")), 200);
    EXPECT_EQ (services.requestCount (Route::get ("flaky")), 2u);
}

TEST_F (ConnectionShareTest, aServerThatDropsIdleConnectionsAnswersEachRequestOnce)
{
    constexpr int rounds = 6;
    services.script (Route::anyMethod ("echo"), Reply::raw (200, "{}"), Times::always());

    for (int i = 0; i < rounds; ++i)
    {
        // Rounds 0, 2 and 4 send no body and rounds 1, 3 and 5 send one, so both kinds meet a
        // dropped connection.
        const auto withBody = i % 2 == 1;
        EXPECT_EQ (fetch (url ("/echo"), withBody ? juce::MemoryBlock ("{}", 2) : juce::MemoryBlock()), 200);

        // The drop must come after the server sees the connection as idle, or it could miss the
        // connection and leave it open for the next round.
        ASSERT_TRUE (services.waitForIdleConnections (1, 10s));
        services.dropIdleConnections();
    }

    // Six requests show that none arrived twice, and six connections that no dropped one was used
    // again.
    EXPECT_EQ (services.requestCount(), (std::size_t) rounds);
    EXPECT_EQ (services.connections().size(), (std::size_t) rounds);
}

TEST_F (ConnectionShareTest, theShareOutlivesItsStreamsAndClosesItsConnectionsAtTheEnd)
{
    auto stream = std::make_unique<HttpStream> (url ("/models?productId=p"), false, juce::MemoryBlock(), share);
    // The fixture gives up its reference before the stream connects, so the stream has to keep the
    // share alive.
    share.reset();

    ASSERT_TRUE (stream->connect());
    EXPECT_FALSE (stream->readEntireStreamAsString().isEmpty());
    const auto id = lastConnectionId();

    // The connection must be idle but open while the stream lives. Only then does the close after
    // reset() come from the share's end and not from the reply's.
    EXPECT_TRUE (services.waitForIdleConnections (1, 10s)) << "the connection was not kept";
    stream.reset();
    EXPECT_TRUE (connectionClosed (id));
}
