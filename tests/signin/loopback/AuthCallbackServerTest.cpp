/*
 * Drives the sign-in callback server over real loopback sockets: the test plays the browser and a
 * fake service plays the token endpoint. A typical case scripts the token reply, starts a server,
 * reads port, state and challenge from the login address, sends a redirect to that port and checks
 * the outcome, the answered page and the exchanged request. Replies have to be scripted before the
 * redirect goes out, because its code triggers the exchange. Cases that run several attempts in
 * one test clear the outcomes between them, and also the URL file where they read a new login
 * address, or they would judge an attempt by its predecessor's data.
 */
#include "ReceiverFixture.h"

#include "signin/Pkce.h"
#include "signin/ResultPage.h"
#include "support/ThreadCensus.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <thread>

using namespace oqtest;
using oqfake::Reply;
using oqfake::Route;

namespace
{
const juce::String okPage ("You have been signed in");

/** Whether the server end of the loopback connection from clientPort to serverPort has
    read every byte sent to it: the kernel's table lists its unread bytes. */
bool serverHasReadAll (int serverPort, int clientPort)
{
    char endpoints[32];
    std::snprintf (endpoints, sizeof (endpoints), "0100007F:%04X 0100007F:%04X", serverPort, clientPort);
    std::ifstream table ("/proc/net/tcp");

    for (std::string line; std::getline (table, line);)
    {
        if (const auto at = line.find (endpoints); at != std::string::npos)
        {
            // After the endpoints come the state and the two queues of 8 hex digits each. In
            // "00000000:0000000F" position 9 starts the receive queue, here 15 unread bytes. The
            // size check keeps substr from throwing on a short field.
            std::istringstream fields (line.substr (at + std::strlen (endpoints)));
            std::string state, queues;
            fields >> state >> queues; // tx_queue:rx_queue
            return queues.size() > 9 && queues.substr (9) == "00000000";
        }
    }

    // No row, or no readable table, counts as not read yet, so a polling caller tries again until
    // its own timeout.
    return false;
}

// Gives the port the system picked for the client's end, converted from network byte order. 0
// means failure, which no connected socket can have as its port.
int localPortOf (const juce::StreamingSocket& socket)
{
    sockaddr_in local {};
    socklen_t length = sizeof (local);
    return ::getsockname (socket.getRawSocketHandle(), reinterpret_cast<sockaddr*> (&local), &length) == 0 ? ntohs (local.sin_port) : 0;
}

class AuthCallbackServerTest : public ReceiverFixture
{
protected:
    /** Starts a sign-in and waits until its browser was asked to open the login page. */
    LoginAddress begin()
    {
        startServer();
        auto address = awaitLoginAddress();
        // These are EXPECT checks because a fatal ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_GE (address.port, 49152);
        EXPECT_LE (address.port, 49161);
        return address;
    }
};

TEST_F (AuthCallbackServerTest, loginAddressCarriesTheQueryInOrder)
{
    const auto address = begin();

    // The whole address is compared as one string, so a changed order, a missing member or
    // different escaping of the redirect address fails here.
    EXPECT_EQ (address.full, baseUrl() + "/login?client_id=client-1&response_type=code&code_challenge=" + address.challenge
                                 + "&code_challenge_method=S256&scope=email+openid&redirect_uri=http%3A%2F%2Flocalhost%3A"
                                 + juce::String (address.port) + "&state=" + address.state);
    // A SHA-256 digest has 32 bytes. Base64url without padding turns 30 of them into 40 characters
    // and the last 2 into 3, which makes 43.
    EXPECT_EQ (address.challenge.length(), 43);
    EXPECT_EQ (address.state.length(), 43);
    // With these characters alone the state needs no percent escapes and comes back in the
    // redirect exactly as it was sent.
    EXPECT_TRUE (address.state.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));
}

TEST_F (AuthCallbackServerTest, exchangesTheCodeOfTheRedirectAndAnswersTheBrowser)
{
    scriptTokens();
    const auto address = begin();

    const auto reply = sendRaw (address.port, { redirectRequest ("code=the-code&state=" + address.state) });
    const auto outcome = awaitOutcome();

    ASSERT_TRUE (outcome.has_value());
    ASSERT_NE (outcome->session, nullptr);
    EXPECT_EQ (outcome->session->access_token, "access-from-code");
    EXPECT_TRUE (outcome->message.isEmpty());
    EXPECT_FALSE (outcome->cancelled);

    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE (reply.page().contains (okPage));
    // The length counts UTF-8 bytes, not characters; the two differ as soon as the page holds a
    // non-ASCII character.
    EXPECT_TRUE (reply.text.contains ("\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                      + juce::String ((int) reply.page().getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE (reply.sawEnd);

    const auto exchange = services.lastRequest (Route::post ("oauth2/token"));
    ASSERT_TRUE (exchange.has_value());
    const juce::String body (exchange->body);
    // The test cannot know the verifier in advance, so it takes it from the end of the body and
    // puts it back into the expected text. That pins the rest of the body, and the challenge
    // computed below ties the verifier to the login address.
    const auto verifier = body.fromLastOccurrenceOf ("code_verifier=", false, false);
    EXPECT_EQ (body, "grant_type=authorization_code&code=the-code&client_id=client-1&redirect_uri=http%3A%2F%2Flocalhost%3A"
                         + juce::String (address.port) + "&code_verifier=" + verifier);
    EXPECT_EQ (oq::makePkceChallenge (verifier), address.challenge);
    EXPECT_EQ (exchange->header ("Content-Type").value_or (""), "application/x-www-form-urlencoded");
}

TEST_F (AuthCallbackServerTest, takesTheCodeAsReceivedUpToTheNextMember)
{
    // The code is forwarded without being decoded first. An ampersand or a hash sign ends it, and
    // the percent sign of "a%2Bb" is escaped once more for the form body, which gives "a%252Bb".
    struct Case { const char* query; const char* codeSent; };

    for (const auto& c : { Case { "code=abc&extra=1", "abc" },
                           Case { "code=abc#fragment", "abc" },
                           Case { "code=a%2Bb", "a%252Bb" } })
    {
        // A URL file left from the previous round would supply an old port and state, and an old
        // outcome would satisfy the wait at once.
        services.clearRequests();
        scriptTokens();
        outcomes.clear();
        urlFile.deleteFile();
        const auto address = begin();

        sendRaw (address.port, { redirectRequest ("state=" + address.state + "&" + c.query) });
        ASSERT_TRUE (awaitOutcome().has_value());
        EXPECT_NE (outcomes.front().session, nullptr) << c.query;

        const auto exchange = services.lastRequest (Route::post ("oauth2/token"));
        ASSERT_TRUE (exchange.has_value());
        // The ampersands on both sides make this a match of the full value: "&code=abc&" is not
        // found if "#fragment" was sent along.
        EXPECT_TRUE (juce::String (exchange->body).contains (juce::String ("&code=") + c.codeSent + "&")) << exchange->body;
        server.reset();
    }
}

TEST_F (AuthCallbackServerTest, answersForeignRequestsAndKeepsWaitingForTheRedirect)
{
    scriptTokens();
    const auto address = begin();
    // 20006 bytes without a line end, so the server has to give up on the request by its size
    // rather than wait for the header section to finish.
    const auto huge = "GET /?" + std::string (20000, 'a');

    // The status must match exactly, the page only has to contain the given text. The last case
    // expects no answer, so its status is empty and its empty page text is contained in anything.
    struct Case { std::vector<std::string> pieces; const char* status; const char* page; };
    const Case cases[] = {
        { { "GET /favicon.ico HTTP/1.1\r\n\r\n" }, "HTTP/1.1 404 Not Found", "only takes the sign-in redirect" },
        { { "POST /?code=c&state=" + address.state.toStdString() + " HTTP/1.1\r\n\r\n" }, "HTTP/1.1 404 Not Found", "only takes" },
        { { redirectRequest ("code=c&state=forged") }, "HTTP/1.1 400 Bad Request", "only takes" },
        { { redirectRequest ("code=c") }, "HTTP/1.1 400 Bad Request", "only takes" },
        { { redirectRequest ("error=access_denied&error_description=spoofed") }, "HTTP/1.1 400 Bad Request", "only takes" },
        { { "GET  /?code=secret-code&state=" + address.state.toStdString() + " HTTP/1.1\r\n\r\n" },
          "HTTP/1.1 400 Bad Request", "not an HTTP request" },
        { { huge }, "HTTP/1.1 400 Bad Request", "could not be read" },
        { {}, "", "" }, // opened and closed without a byte
    };

    for (const auto& c : cases)
    {
        // The client that sends nothing gets 200 instead of 10000, as there is no answer to wait
        // for.
        const auto reply = sendRaw (address.port, c.pieces, 0, c.pieces.empty() ? 200 : 10000);
        EXPECT_EQ (reply.statusLine(), c.status);
        EXPECT_TRUE (reply.page().contains (c.page)) << reply.page();
        // The request with two spaces carries the real state and a code, yet its error page must
        // not repeat that code.
        EXPECT_FALSE (reply.page().contains ("secret-code"));
    }

    // Outcomes arrive as posted messages. Without this pump, one wrongly posted by a foreign
    // request would still be queued and the list would look empty.
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_TRUE (outcomes.empty());
    EXPECT_EQ (services.requestCount (Route::post ("oauth2/token")), 0u);

    const auto reply = sendRaw (address.port, { redirectRequest ("code=c&state=" + address.state) });
    ASSERT_TRUE (awaitOutcome().has_value());
    EXPECT_NE (outcomes.front().session, nullptr);
    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 200 OK");
}

// signal returns the previous handler, so the first assertion also proves that nothing had
// replaced the default action before the test.
TEST_F (AuthCallbackServerTest, clientsThatResetAfterTheirRequestCannotEndTheProcess)
{
    // SIGPIPE keeps its default action here: one answer sent as a plain write to a reset
    // connection would end this process.
    ASSERT_EQ (::signal (SIGPIPE, SIG_DFL), SIG_DFL);

    scriptTokens();
    const auto address = begin();

    // Whether a reset arrives before the server writes its answer is a race, so one client proves
    // little. The loop alternates between requests that lead to a 404 and to a 400, which covers
    // both answers.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (sendThenReset (address.port, i % 2 == 0 ? std::string ("GET /favicon.ico HTTP/1.1\r\n\r\n")
                                                             : redirectRequest ("code=c&state=forged")));

    const auto reply = sendRaw (address.port, { redirectRequest ("code=c&state=" + address.state) });
    ASSERT_TRUE (awaitOutcome().has_value());
    EXPECT_NE (outcomes.front().session, nullptr);
    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 200 OK");
}

TEST_F (AuthCallbackServerTest, collectsARequestThatArrivesInPieces)
{
    scriptTokens();
    const auto address = begin();
    const auto request = redirectRequest ("code=c&state=" + address.state);

    // The header section ends in CR CR LF CR LF: still complete.
    const auto withLoneCr = request.substr (0, request.size() - 4) + "\r\r\n\r\n";
    std::vector<std::string> pieces;

    // Pieces of 25 bytes cut the request at arbitrary places, possibly inside the five bytes that
    // end the header section. The server therefore has to search the collected text and not just
    // the newest piece.
    for (std::size_t i = 0; i < withLoneCr.size(); i += 25)
        pieces.push_back (withLoneCr.substr (i, 25));

    const auto reply = sendRaw (address.port, pieces, 60);

    ASSERT_TRUE (awaitOutcome().has_value());
    EXPECT_NE (outcomes.front().session, nullptr);
    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 200 OK");
}

TEST_F (AuthCallbackServerTest, anIdleConnectionGivesWayToTheRedirect)
{
    scriptTokens();
    const auto address = begin();

    // Stays connected without sending a byte until the test ends, so a server that handles one
    // connection to its end before taking the next would not get to the redirect.
    juce::StreamingSocket idle;
    ASSERT_TRUE (idle.connect ("127.0.0.1", address.port, 2000));

    const auto reply = sendRaw (address.port, { redirectRequest ("code=c&state=" + address.state) });
    ASSERT_TRUE (awaitOutcome().has_value());
    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 200 OK");
}

TEST_F (AuthCallbackServerTest, slowAndSilentConnectionsCannotHoldOffTheRedirect)
{
    scriptTokens();
    const auto address = begin();
    // Shared with the dripping thread: the count shows that the slow request is under way, stop
    // ends it early, and dripping turns false when the thread has finished for whatever reason.
    std::atomic<int> bytesDripped { 0 };
    std::atomic<bool> stop { false }, dripping { true };

    // One byte every 100 ms: never quiet for long, and 30 s before its request is whole.
    std::thread dripper ([&]
    {
        juce::StreamingSocket drip;
        const std::string request = "GET /favicon.ico HTTP/1.1\r\nX-Slow: " + std::string (300, 'a') + "\r\n\r\n";

        if (drip.connect ("127.0.0.1", address.port, 2000))
        {
            for (std::size_t i = 0; i < request.size() && ! stop; ++i, ++bytesDripped)
            {
                // MSG_NOSIGNAL turns a connection closed by the server into an error return
                // instead of a SIGPIPE; the loop then ends.
                if (::send (drip.getRawSocketHandle(), request.data() + i, 1, MSG_NOSIGNAL) != 1)
                    break;

                juce::Thread::sleep (100);
            }
        }

        dripping = false;
    });

    // Five bytes prove that the slow request has begun. The second condition ends the wait early
    // if the connection failed.
    ASSERT_TRUE (pumpUntil ([&] { return bytesDripped >= 5 || ! dripping; }));

    // Beside it, clients that send a request that is not the redirect and then neither
    // read their answer nor close.
    std::vector<std::unique_ptr<juce::StreamingSocket>> holders;
    const std::string foreign = "GET /favicon.ico HTTP/1.1\r\n\r\n";

    // The vector keeps the ten sockets open until the test ends; a socket destroyed within the
    // loop would close and hold nothing up.
    for (int i = 0; i < 10; ++i)
    {
        holders.push_back (std::make_unique<juce::StreamingSocket>());
        ASSERT_TRUE (holders.back()->connect ("127.0.0.1", address.port, 2000));
        ASSERT_EQ (::send (holders.back()->getRawSocketHandle(), foreign.data(), foreign.size(), MSG_NOSIGNAL), (ssize_t) foreign.size());
    }

    const auto reply = sendRaw (address.port, { redirectRequest ("code=c&state=" + address.state) });
    // Read before stop is set, so true means that the slow client was still sending when the
    // redirect had its answer.
    const auto redirectAnsweredDuringTheDrip = dripping.load();
    stop = true;
    dripper.join();

    EXPECT_TRUE (redirectAnsweredDuringTheDrip);
    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 200 OK");
    ASSERT_TRUE (awaitOutcome().has_value());
    EXPECT_NE (outcomes.front().session, nullptr);
}

struct FailureCase
{
    const char* name;
    juce::String query;                     // after the state
    // Empty where the attempt has to fail on the redirect itself, before any code exchange.
    std::optional<Reply> tokenReply;        // scripted at the token endpoint
    juce::String message;                   // "<port>" stands for the redirect port
};

TEST_F (AuthCallbackServerTest, failuresFinishTheAttemptWithTheirText)
{
    // The first three cases fail on the redirect, the next two on the HTTP status of the exchange,
    // the others on the body of a 200 reply. Escapes in a description are decoded for the message:
    // "User+said+no%21" becomes "User said no!". The oversized and endless bodies must end in an
    // ordinary error and not exhaust memory or hang the attempt.
    const FailureCase cases[] = {
        { "no code", "other=1", std::nullopt, "The browser redirect did not contain a sign-in code" },
        { "refused with description", "error=access_denied&error_description=User+said+no%21", std::nullopt,
          "The login server refused the sign-in: access_denied: User said no! (redirect port <port>)" },
        { "refused without description", "error=server_error", std::nullopt,
          "The login server refused the sign-in: server_error (redirect port <port>)" },
        { "code refused", "code=c",
          Reply::json (400, oqfake::Json::object ({ { "error", "invalid_grant" }, { "error_description", "Code expired" } })),
          "The login server refused to complete the sign-in (HTTP 400 invalid_grant: Code expired, redirect port <port>)" },
        { "server error", "code=c", Reply::empty (500),
          "The login server refused to complete the sign-in (HTTP 500, redirect port <port>)" },
        { "no session", "code=c", Reply::raw (200, "{}"),
          "The login server returned a session that could not be read (missing id_token)" },
        { "id token of two parts", "code=c",
          Reply::raw (200, R"({"id_token": "a.b", "access_token": "x", "refresh_token": "y"})"),
          "The login server returned a session that could not be read (id_token is not a JWT)" },
        { "deep nesting", "code=c", Reply::raw (200, oqfake::bodies::nestedArrays (100000)),
          "The login server returned a session that could not be read (not a JSON object)" },
        { "huge announced length", "code=c", Reply::endlessBodyAnnouncing (100000000000),
          "The login server returned a session that could not be read (not a JSON object)" },
        { "endless body", "code=c", Reply::endlessBody(),
          "The login server returned a session that could not be read (not a JSON object)" },
    };

    for (const auto& c : cases)
    {
        outcomes.clear();
        urlFile.deleteFile();

        if (c.tokenReply.has_value())
            services.script (Route::post ("oauth2/token"), *c.tokenReply);

        const auto address = begin();
        // The correct state goes first in each query. Without it the server would answer 400 and
        // keep waiting, as for a foreign request.
        const auto reply = sendRaw (address.port, { redirectRequest ("state=" + address.state + "&" + c.query) });
        const auto outcome = awaitOutcome();
        ASSERT_TRUE (outcome.has_value()) << c.name;

        // The server picks its port when it starts, so the expected text can be completed only
        // now.
        const auto expected = c.message.replace ("<port>", juce::String (address.port));
        EXPECT_EQ (outcome->message, expected) << c.name;
        EXPECT_EQ (outcome->session, nullptr);
        EXPECT_FALSE (outcome->cancelled);
        EXPECT_EQ (reply.statusLine(), "HTTP/1.1 500 Internal Server Error") << c.name;
        EXPECT_TRUE (reply.page().contains (oq::escapeHtml (expected))) << c.name;
        server.reset();
        // Drops what this case scripted, so that it cannot answer the exchange of the next one.
        services.clearScripts();
    }
}

// The description decodes to <b>&'" and appears unchanged in the outcome's message, while the page
// must show it escaped. The last check also means that the page's own markup cannot use a <b> tag.
TEST_F (AuthCallbackServerTest, thePageShowsAnErrorAsText)
{
    const auto address = begin();
    const auto reply = sendRaw (address.port, { redirectRequest ("state=" + address.state
                                                                 + "&error=x&error_description=%3Cb%3E%26%27%22") });

    ASSERT_TRUE (awaitOutcome().has_value());
    EXPECT_EQ (outcomes.front().message, "The login server refused the sign-in: x: <b>&'\" (redirect port "
                                             + juce::String (address.port) + ")");
    EXPECT_TRUE (reply.page().contains ("x: &lt;b&gt;&amp;&#39;&quot; (redirect port"));
    EXPECT_FALSE (reply.page().contains ("<b>"));
}

TEST_F (AuthCallbackServerTest, anUnreachableTokenEndpoint)
{
    // begin() would use the default services, so the server is started by hand with a port that
    // refuses connections. The message names the host without that port.
    startServer ("http://127.0.0.1:" + juce::String (oqfake::FakeServices::refusedPort()));
    const auto address = awaitLoginAddress();
    sendRaw (address.port, { redirectRequest ("code=c&state=" + address.state) });

    const auto outcome = awaitOutcome (60000);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->message, "Could not reach 127.0.0.1 to complete the sign-in");
}

TEST_F (AuthCallbackServerTest, aBrowserThatCannotBeOpened)
{
    // The first program starts and exits with a failure code, the second cannot be started at all;
    // both must lead to the same message. Neither records a login address, so the test waits for
    // the outcome directly.
    for (const auto* program : { "/bin/false", "/nonexistent/browser" })
    {
        outcomes.clear();
        ::setenv ("BROWSER", program, 1);
        startServer();

        const auto outcome = awaitOutcome();
        ASSERT_TRUE (outcome.has_value()) << program;
        EXPECT_EQ (outcome->message, "Could not open your web browser to 127.0.0.1. Set a default browser, or open the "
                                     "sign-in page manually and try again.");
        server.reset();
    }
}

// Cancelling before any redirect gives the cancelled flag and no message, unlike a cancel during
// the code exchange, which is reported as an error text without the flag.
TEST_F (AuthCallbackServerTest, cancelWhileWaitingForTheBrowser)
{
    const auto address = begin();
    server->cancel();

    const auto outcome = awaitOutcome();
    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (outcome->cancelled);
    EXPECT_TRUE (outcome->message.isEmpty());

    server.reset();
    juce::StreamingSocket late;
    EXPECT_FALSE (late.connect ("127.0.0.1", address.port, 1000)); // the listener is gone
}

TEST_F (AuthCallbackServerTest, cancelWhileARequestIsOpenAnswersWithTheCancelPage)
{
    const auto address = begin();
    // -1 until the client is done, 0 if connecting, writing or finding the port failed, otherwise
    // the client's port.
    std::atomic<int> clientPort { -1 };
    RawReply reply;

    std::thread browser ([&]
    {
        juce::StreamingSocket client;
        const auto connected = client.connect ("127.0.0.1", address.port, 2000);
        EXPECT_TRUE (connected);
        // The 15 bytes stop in the middle of the request line, so the request stays open. The port
        // is published after the write, which means that an empty receive queue can only come from
        // the server having read the bytes.
        clientPort = connected && client.write ("GET /?code=c&st", 15) == 15 ? localPortOf (client) : 0;
        char buffer[4096];

        while (client.waitUntilReady (true, 10000) > 0)
        {
            const auto got = client.read (buffer, (int) sizeof (buffer), false);

            if (got <= 0)
                break;

            reply.text += juce::String::fromUTF8 (buffer, got);
        }
    });

    // The cancel comes once the server has taken the connection and read its first bytes.
    const auto taken = oqtest::pumpUntil ([&]
    {
        // A failed client ends the wait at once; the expectation below then fails on the port
        // being 0.
        return clientPort == 0 || (clientPort > 0 && serverHasReadAll (address.port, clientPort));
    });
    EXPECT_TRUE (taken && clientPort > 0) << "the server never read the request's start";
    server->cancel();

    const auto outcome = awaitOutcome();
    // The browser thread fills the reply without a lock, so it must have ended before the reply is
    // looked at.
    browser.join();
    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (outcome->cancelled);
    EXPECT_TRUE (outcome->message.isEmpty());
    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_TRUE (reply.page().contains ("Sign-in has been cancelled")) << reply.page();
}

TEST_F (AuthCallbackServerTest, cancelDuringTheCodeExchange)
{
    services.script (Route::post ("oauth2/token"), Reply::hang());
    const auto address = begin();
    RawReply reply;

    // Runs on its own thread because the answer comes only after the cancel, which this thread
    // still has to issue.
    std::thread browser ([&] { reply = sendRaw (address.port, { redirectRequest ("code=c&state=" + address.state) }); });
    // Waits until the token endpoint holds the exchange open. An earlier cancel could hit the wait
    // for the redirect, which ends with a different outcome.
    ASSERT_TRUE (services.waitForHeldReplies (1, std::chrono::seconds (10)));
    server->cancel();

    const auto outcome = awaitOutcome();
    browser.join();
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->message, "Sign-in cancelled");
    EXPECT_FALSE (outcome->cancelled);
    EXPECT_TRUE (reply.page().contains ("Sign-in cancelled"));
}

TEST_F (AuthCallbackServerTest, noUsablePort)
{
    std::vector<std::unique_ptr<juce::StreamingSocket>> occupiers;

    // Occupies all ten ports of the range, so the server's search has nothing left to find.
    for (int port = 49152; port <= 49161; ++port)
    {
        occupiers.push_back (std::make_unique<juce::StreamingSocket>());
        ASSERT_TRUE (occupiers.back()->createListener (port, "127.0.0.1")) << port;
    }

    startServer();
    const auto outcome = awaitOutcome();

    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->message, "Sign-in could not start: local ports 49152-49161 are all taken by other programs "
                                 "(or by several plug-ins signing in at once). Close other sign-in windows and try again.");
    // Without a port there is no redirect address, so the browser must not have been asked to open
    // anything.
    EXPECT_FALSE (urlFile.exists());
}

TEST_F (AuthCallbackServerTest, destructionDuringEachPhaseEndsTheThread)
{
    const std::string threadName ("AuthCallbackSer"); // the system keeps 15 characters
    // Counts are compared with this starting value, so a thread of the same name from elsewhere in
    // the process does not disturb them.
    const auto before = oqtest::countThreadsNamed (threadName);

    startServer();
    server.reset(); // during the port walk
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (threadName, before), before);

    const auto address = begin();
    EXPECT_EQ (oqtest::countThreadsNamed (threadName), before + 1);
    server.reset(); // waiting for the browser
    EXPECT_EQ (oqtest::countThreadsNamedOnceEnded (threadName, before), before);
    // Destruction may or may not deliver an outcome, but one that arrives has to be marked as
    // cancelled.
    EXPECT_TRUE (outcomes.empty() || outcomes.front().cancelled);

    ASSERT_TRUE (oqtest::pumpPosted()); // a posted outcome of a destroyed server still runs harmlessly
}

} // namespace
