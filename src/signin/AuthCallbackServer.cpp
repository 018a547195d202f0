/*
 * Runs one browser sign-in from port to outcome on the object's own thread. run() takes a port,
 * makes the PKCE pair and the state, and opens the login page, in that order because the login URL
 * carries all three. acceptRedirects() then polls the browser connections and passes arriving
 * bytes through handleConnection() to processRequest(), which trades the code for a session in
 * exchangeCode(). Each way out of run() goes through a finish function, which posts the outcome
 * before it answers the browser. The message thread reaches in only through the exit flag and,
 * under streamLock, exchangeStream.
 */
#include "signin/AuthCallbackServer.h"

#include "common/JsonParse.h"

#include "platform/BrowserLauncher.h"
#include "platform/LoopbackSockets.h"
#include "platform/ReplyBody.h"
#include "platform/ThreadName.h"
#include "signin/FormEncoding.h"
#include "signin/LoopbackPort.h"
#include "signin/Pkce.h"
#include "signin/RedirectRequest.h"
#include "signin/ResultPage.h"
#include "signin/TokenEndpoint.h"

#include <juce_events/juce_events.h>

namespace oq
{
namespace
{
    // Also bounds how long the accept loop can take to notice a cancel.
    constexpr int readinessWaitMs = 250;
    // Limits each wait for room in the socket, not the whole response.
    constexpr int writeWaitMs = 1000;
    // 8 waits of 250 ms give the browser up to 2000 ms to read a page before its connection is
    // closed.
    constexpr int drainWaits = 8;
    constexpr std::size_t stateBytes = 32;

    const juce::String okStatus ("HTTP/1.1 200 OK");
    const juce::String failureStatus ("HTTP/1.1 500 Internal Server Error");
    const juce::String badRequestStatus ("HTTP/1.1 400 Bad Request");

    const juce::String signedInText ("You have been signed in");
    const juce::String cancelledPageText ("Sign-in has been cancelled");
    const juce::String cancelledText ("Sign-in cancelled");
    const juce::String unreadableRequestText ("The browser sent a request that could not be read");

    /** A failure on the sign-in thread, carrying the text that the user sees. */
    struct SignInError
    {
        juce::String message;
    };

    juce::String noPortText()
    {
        return "Sign-in could not start: local ports " + juce::String (firstLoopbackPort) + "-"
             + juce::String (lastLoopbackPort) + " are all taken by other programs (or by several plug-ins "
               "signing in at once). Close other sign-in windows and try again.";
    }
} // namespace

// The thread starts in the body, when every member is ready, because run() uses them at once. The
// buffer holds at least one byte: a read into an empty one would return 0 and look like a closed
// connection.
AuthCallbackServer::AuthCallbackServer (const juce::URL& signInUrlToUse,
                                        const juce::String& clientIdToUse,
                                        std::function<void (const SignInOutcome&)> outcomeCallback,
                                        int readBufferSize)
    : juce::Thread ("AuthCallbackServer"),
      signInUrl (signInUrlToUse),
      clientId (clientIdToUse),
      onOutcome (std::move (outcomeCallback)),
      readBuffer ((std::size_t) juce::jmax (1, readBufferSize), 0)
{
    startThread();
}

AuthCallbackServer::~AuthCallbackServer()
{
    cancel();

    // Every wait of the thread ends within about a second once asked; only a stuck write
    // to the browser could take longer, and the thread must not outlive its members.
    if (! waitForThreadToExit (5000))
        waitForThreadToExit (-1);
}

// The flag is raised before the lock is taken. An exchange that has not created its stream yet
// then sees the flag, and one that has is interrupted through the stream.
void AuthCallbackServer::cancel()
{
    signalThreadShouldExit();

    const std::lock_guard<std::mutex> lock (streamLock);

    if (exchangeStream != nullptr)
        exchangeStream->cancel();
}

// Meaningful only once run() has chosen the port. The login URL and the token request must both
// carry this same text, since OAuth servers compare the two.
juce::String AuthCallbackServer::getRedirectUri() const
{
    return "http://localhost:" + juce::String (port);
}

// Only the redirect address is escaped: with port 5000 it becomes "http%3A%2F%2Flocalhost%3A5000".
// The client id, challenge and state go in as they are, so they must consist of characters that a
// query value may hold.
juce::String AuthCallbackServer::makeLoginUrl (const juce::String& challenge, const juce::String& state) const
{
    return signInUrl.getChildURL ("login").toString (false)
         + "?client_id=" + clientId
         + "&response_type=code&code_challenge=" + challenge
         + "&code_challenge_method=S256&scope=email+openid&redirect_uri=" + percentEncode (getRedirectUri(), "()")
         + "&state=" + state;
}

void AuthCallbackServer::run()
{
    // juce::Thread's own naming fails on Linux for names over 15 characters.
    platform::nameThisThread (getThreadName().toRawUTF8());
    // The callback lets a cancel end the search for a port early.
    port = chooseLoopbackPort (listenSocket, [this] { return threadShouldExit(); });

    // Tested before the port, so that a cancel during the search is reported as cancelled and not
    // as a lack of ports.
    if (threadShouldExit())
    {
        listenSocket.close();
        finishCancelled (nullptr);
        return;
    }

    if (port < 0)
    {
        finishWithError (nullptr, noPortText());
        return;
    }

    // The challenge leaves with the login URL, while the verifier stays here until the token
    // request, which proves that both come from the same attempt.
    PkcePair pkce;
    juce::String state;

    try
    {
        pkce = makePkcePair();
        state = makeRandomBase64Url (stateBytes);
    }
    catch (const std::exception&)
    {
        listenSocket.close();
        finishWithError (nullptr, "Sign-in could not start: the system's secure random generator could not be read.");
        return;
    }

    if (! platform::openInBrowser (makeLoginUrl (pkce.challenge, state)))
    {
        listenSocket.close();
        finishWithError (nullptr, "Could not open your web browser to " + signInUrl.getDomain()
                                      + ". Set a default browser, or open the sign-in page manually and try again.");
        return;
    }

    // The outcome has been posted by the time this returns; only the listening socket is left to
    // close.
    acceptRedirects (pkce.verifier, state);
    listenSocket.close();
}

// Each turn waits on all sockets, serves the readable connections, removes the ended ones and then
// accepts at most one new connection, which is first read in the next turn.
void AuthCallbackServer::acceptRedirects (const juce::String& verifier, const juce::String& state)
{
    // Every open connection is served at once, so that one that sends slowly, or never,
    // cannot hold off the real redirect on another.
    std::vector<BrowserConnection> connections;

    for (;;)
    {
        // The listening socket takes slot 0, so connection i is found at readable[i + 1].
        std::vector<juce::StreamingSocket*> sockets { &listenSocket };

        for (auto& connection : connections)
            sockets.push_back (connection.socket.get());

        // Waits in slices, so that cancel() never has to close this thread's sockets under it.
        const auto readable = platform::waitUntilReadable (sockets, readinessWaitMs);

        if (threadShouldExit())
        {
            // Only the longest open connection gets the cancelled page; the others close when the
            // list is destroyed.
            finishCancelled (connections.empty() ? nullptr : connections.front().socket.get());
            return;
        }

        // Ended connections are only marked during the pass, because erasing one would shift the
        // rest away from their slots in readable.
        std::vector<bool> ended (connections.size(), false);
        const auto now = juce::Time::getMillisecondCounter();

        for (std::size_t i = 0; i < connections.size(); ++i)
        {
            auto& connection = connections[i];

            // The unsigned subtraction stays right when the millisecond counter wraps: answered at
            // 4294967000 and now at 1704 gives 2000, which ends the drain time.
            if (connection.answered)
            {
                // The browser reads the answer of a request that is not the redirect; it
                // is closed once the browser closes, or after the drain time.
                ended[i] = (readable[i + 1] && ! drainArrived (*connection.socket))
                        || now - connection.answeredAt >= (juce::uint32) (drainWaits * readinessWaitMs);
                continue;
            }

            if (! readable[i + 1])
                continue;

            const auto handled = handleConnection (connection, verifier, state);

            // The outcome is already posted, so going on could post a second one. Returning closes
            // the remaining connections.
            if (handled == ConnectionOutcome::attemptFinished)
                return;

            ended[i] = handled == ConnectionOutcome::closed;

            if (handled == ConnectionOutcome::answered)
            {
                connection.answered = true;
                connection.answeredAt = now;
            }
        }

        // Runs from the back so that an erase leaves the lower indexes matching their marks. The
        // test comes before the decrement, so an empty list never enters the body.
        for (auto i = connections.size(); i-- > 0;)
            if (ended[i])
                connections.erase (connections.begin() + (std::ptrdiff_t) i);

        if (! readable[0])
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listenSocket.waitForNextConnection());

        if (connection == nullptr)
        {
            finishWithError (nullptr, "Could not accept the browser redirect connection");
            return;
        }

        // Keeps programs started by this process from inheriting the socket, which would hold the
        // connection open after it is closed here.
        platform::setCloseOnExec (*connection);

        // New connections go to the back and erasing keeps the order, so the front is the oldest.
        // Removing it before the push keeps the list at 16 or fewer.
        if (connections.size() >= maxOpenConnections)
            connections.erase (connections.begin()); // the longest open gives way

        connections.push_back ({ std::move (connection), {}, false, 0 });
    }
}

// Takes what has arrived without blocking and judges the request so far. An incomplete one stays
// in the connection and is continued when more bytes come, so call this only for a readable
// socket.
AuthCallbackServer::ConnectionOutcome AuthCallbackServer::handleConnection (BrowserConnection& connection,
                                                                            const juce::String& verifier,
                                                                            const juce::String& state)
{
    auto& request = connection.request;
    // A read of 0 can mean a closed connection or just no more bytes for now. On a readable
    // socket, only a first read of 0 means closed.
    auto nothingArrived = true;
    auto failed = false;

    // The size is tested before each read, so a request can pass the limit by up to one buffer:
    // with a 4096-byte buffer, one at 16384 bytes can still grow to 20480.
    while (request.size() <= maxRequestBytes)
    {
        const auto got = connection.socket->read (readBuffer.data(), (int) readBuffer.size(), false);

        if (got <= 0)
        {
            failed = got < 0;
            break;
        }

        nothingArrived = false;
        request.insert (request.end(), readBuffer.data(), readBuffer.data() + got);
    }

    // Judged before the read failure is looked at, so a request that arrived whole is still served
    // when the connection failed right after it.
    const auto arrived = readRedirectRequestBytes (request.data(), request.size(), maxRequestBytes);

    if (arrived.kind == RedirectRequestBytes::Kind::complete)
        return processRequest (*connection.socket, arrived.requestLine, verifier, state) ? ConnectionOutcome::attemptFinished
                                                                                         : ConnectionOutcome::answered;

    if (arrived.kind == RedirectRequestBytes::Kind::tooLarge)
    {
        writeResponse (*connection.socket, badRequestStatus, unreadableRequestText);
        return ConnectionOutcome::answered;
    }

    // A browser may open connections that it never uses, or close them unused.
    return nothingArrived || failed ? ConnectionOutcome::closed : ConnectionOutcome::stillOpen;
}

// Returns true when the attempt is over and its outcome posted, false when the request was foreign
// and waiting goes on. Exceptions end here as an error outcome, and unexpected ones pass an empty
// text that finishWithError() replaces.
bool AuthCallbackServer::processRequest (juce::StreamingSocket& connection,
                                         const juce::String& requestLine,
                                         const juce::String& verifier,
                                         const juce::String& state)
{
    try
    {
        const auto request = judgeRedirectRequest (requestLine, state, port);

        if (request.kind == RedirectRequest::Kind::foreign)
        {
            // Drained by the accept loop beside the other connections.
            writeResponse (connection, request.statusLine, request.message);
            return false;
        }

        // The exchange runs while this browser connection waits for its page, and no other
        // connection is served meanwhile.
        if (request.kind == RedirectRequest::Kind::refused)
            finishWithError (&connection, request.message);
        else
            finishSignedIn (&connection, exchangeCode (request.code, verifier));
    }
    catch (const SignInError& error)
    {
        finishWithError (&connection, error.message);
    }
    catch (...)
    {
        finishWithError (&connection, {});
    }

    return true;
}

// Returns a session that is never null, or throws SignInError with the text for the user.
std::shared_ptr<Session> AuthCallbackServer::exchangeCode (const juce::String& code, const juce::String& verifier)
{
    const auto form = encodeForm ({ { "grant_type", "authorization_code" },
                                    { "code", code },
                                    { "client_id", clientId },
                                    { "redirect_uri", getRedirectUri() },
                                    { "code_verifier", verifier } });

    const auto url = signInUrl.getChildURL (tokenEndpointPath).withPOSTData (form);
    platform::HttpStream* stream = nullptr;

    {
        // The flag is tested and the stream created under one lock, so a cancel() cannot slip in
        // between and find nothing to interrupt.
        const std::lock_guard<std::mutex> lock (streamLock);

        if (threadShouldExit())
            throw SignInError { cancelledText };

        exchangeStream = std::make_unique<platform::HttpStream> (url, true);
        // With no redirects followed, the code and verifier are not sent on to another address; a
        // redirect answer ends up as a refusal below.
        exchangeStream->withExtraHeaders (formContentTypeHeader)
                       .withConnectionTimeout (tokenRequestTimeoutMs)
                       .withNumRedirectsToFollow (0);
        stream = exchangeStream.get();
    }

    // Outside the lock, so that cancel() can interrupt it; only this thread deletes it.
    const auto answered = stream->connect() && ! stream->isError();
    const auto status = answered ? stream->getStatusCode() : 0;
    const auto body = answered ? platform::readReplyBody (*stream).text : juce::String();

    {
        // Status and body are copied out by now. The lock keeps cancel() from using the stream
        // while it is deleted.
        const std::lock_guard<std::mutex> lock (streamLock);
        exchangeStream.reset();
    }

    // Comes before the check for an answer, because an interrupted connection would otherwise be
    // reported as an unreachable server. A session that arrived together with the cancel is
    // dropped.
    if (threadShouldExit())
        throw SignInError { cancelledText };

    if (! answered)
        throw SignInError { "Could not reach " + signInUrl.getDomain() + " to complete the sign-in" };

    if (status == 200)
    {
        juce::String whyNot;

        if (auto session = Session::parse (body, whyNot))
            return session;

        throw SignInError { "The login server returned a session that could not be read (" + whyNot + ")" };
    }

    // A body that is not JSON leaves both texts empty. Status 400 with the error "invalid_grant"
    // and port 5000 gives "(HTTP 400 invalid_grant, redirect port 5000)".
    const auto answer = parseJsonOrVoid (body);
    const auto error = answer.getProperty ("error", {}).toString();
    const auto description = answer.getProperty ("error_description", {}).toString();

    throw SignInError { "The login server refused to complete the sign-in (HTTP " + juce::String (status)
                        + (error.isNotEmpty() ? " " + error : juce::String())
                        + (description.isNotEmpty() ? ": " + description : juce::String())
                        + ", redirect port " + juce::String (port) + ")" };
}

// The outcome goes first, since sending the page can take seconds with a slow browser.
void AuthCallbackServer::finishSignedIn (juce::StreamingSocket* connection, std::shared_ptr<Session> session)
{
    postOutcome ({ std::move (session), {}, false });

    if (connection != nullptr)
        sendResponse (*connection, okStatus, signedInText);
}

// A null connection means that no browser is there to be told. With the exit flag set,
// sendResponse() writes the page but skips the drain.
void AuthCallbackServer::finishCancelled (juce::StreamingSocket* connection)
{
    postOutcome ({ nullptr, {}, true });

    if (connection != nullptr)
        sendResponse (*connection, failureStatus, cancelledPageText);
}

void AuthCallbackServer::finishWithError (juce::StreamingSocket* connection, const juce::String& message)
{
    // An outcome with neither session, cancel flag nor text would leave the user without an
    // explanation.
    const auto shown = message.isNotEmpty() ? message : juce::String ("Unknown error");
    postOutcome ({ nullptr, shown, false });

    if (connection != nullptr)
        sendResponse (*connection, failureStatus, shown);
}

void AuthCallbackServer::postOutcome (const SignInOutcome& outcome)
{
    // Captures copies and not this object, which may be destroyed before the message thread gets
    // to the call.
    juce::MessageManager::callAsync ([callback = onOutcome, outcome] { callback (outcome); });
}

// For the last page of an attempt, when the accept loop no longer drains. Closing a socket with
// unread input can reset the connection and lose the page, so input is read and discarded until
// the browser closes, the waits run out or a cancel comes.
void AuthCallbackServer::sendResponse (juce::StreamingSocket& connection,
                                       const juce::String& statusLine,
                                       const juce::String& message)
{
    if (! writeResponse (connection, statusLine, message))
        return;

    for (int wait = 0; wait < drainWaits && ! threadShouldExit(); ++wait)
    {
        const auto ready = connection.waitUntilReady (true, readinessWaitMs);

        if (ready < 0)
            return;

        if (ready > 0 && ! drainArrived (connection))
            return;
    }
}

// Returns false when the browser stops taking bytes, so that callers need not wait for it to read
// the rest.
bool AuthCallbackServer::writeResponse (juce::StreamingSocket& connection,
                                        const juce::String& statusLine,
                                        const juce::String& message)
{
    // The length header counts UTF-8 bytes, not characters: "é" counts as 2. A character count
    // would cut such a page short.
    const auto page = makeResultPage (message);
    const auto answer = statusLine
                      + "\r\nContent-Type: text/html; charset=utf-8"
                      + "\r\nContent-Length: " + juce::String ((juce::int64) page.getNumBytesAsUTF8())
                      + "\r\nConnection: close\r\n\r\n"
                      + page;

    const auto* bytes = answer.toRawUTF8();
    auto remaining = (int) answer.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        // The reads left the socket non-blocking: wait until it takes more.
        if (connection.waitUntilReady (false, writeWaitMs) <= 0)
            return false;

        // May take only part of the bytes; the loop sends the rest from where it stopped.
        const auto written = platform::sendWithoutSignal (connection, bytes, remaining);

        if (written <= 0)
            return false;

        bytes += written;
        remaining -= written;
    }

    // Marks the end of the answer for the browser while this side can still read and drain.
    platform::shutdownSending (connection);
    return true;
}

// Discards what has arrived and returns false once the browser has closed. Call it only after a
// wait reported the socket readable, or an idle connection would look closed.
bool AuthCallbackServer::drainArrived (juce::StreamingSocket& connection)
{
    // Nothing after a positive wait means the browser closed; later empty reads only
    // mean that everything sent so far was read.
    if (connection.read (readBuffer.data(), (int) readBuffer.size(), false) <= 0)
        return false;

    while (connection.read (readBuffer.data(), (int) readBuffer.size(), false) > 0) {}

    return true;
}

} // namespace oq
