#pragma once

#include "platform/HttpStream.h"
#include "signin/Session.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace oq
{

/** The result of one browser sign-in. */
struct SignInOutcome
{
    std::shared_ptr<Session> session; // set only on success
    juce::String message;             // the failure text; empty on success and on cancel
    bool cancelled = false;           // stopped by cancel() or destruction; nothing to show
};

/** One browser sign-in with the authorization-code grant and PKCE (S256), on a thread of
    its own named "AuthCallbackServer".

    It takes a loopback port, opens the login page in the browser, waits for the
    redirect on 127.0.0.1 (serving every open connection at once, so that none holds off
    another), exchanges the code at the token endpoint, posts the outcome to
    the message thread and then answers the browser with a result page. Only a GET of
    "/" that carries this attempt's OAuth state is taken as the redirect; any other
    request gets a short error page and the attempt goes on waiting.

    Construction, cancel() and destruction happen on the message thread; onOutcome is
    called there, exactly once, unless no message manager exists by then.
*/
class AuthCallbackServer : public juce::Thread
{
public:
    /** Starts the thread at once. */
    AuthCallbackServer (const juce::URL& signInUrl,
                        const juce::String& clientId,
                        std::function<void (const SignInOutcome&)> onOutcome,
                        int readBufferSize);

    /** Stops the attempt like cancel() and waits for the thread: normally well within
        5000 ms, since every wait of the thread is interruptible; longer only while a
        write to the browser blocks. */
    ~AuthCallbackServer() override;

    /** Asks the attempt to stop and returns at once. The outcome still comes: cancelled,
        or the error "Sign-in cancelled" when the code exchange was in flight. */
    void cancel();

    /** The redirect address, "http://localhost:" + port. Sign-in thread. */
    juce::String getRedirectUri() const;

    /** The most bytes read from one browser connection before it is given up. */
    static constexpr std::size_t maxRequestBytes = 16384;

    /** The most browser connections open at once: a browser opens a few; when more come,
        the longest open one is closed to make room. */
    static constexpr std::size_t maxOpenConnections = 16;

private:
    /** A browser connection and the part of its request that has arrived. */
    struct BrowserConnection
    {
        std::unique_ptr<juce::StreamingSocket> socket;
        std::vector<char> request;
        bool answered = false;         // a request that was not the redirect got its page
        juce::uint32 answeredAt = 0;   // millisecond counter
    };

    enum class ConnectionOutcome
    {
        stillOpen,      // the request is still arriving
        answered,       // not the redirect: its page was sent, the browser may still read it
        closed,         // given up; the attempt goes on
        attemptFinished
    };

    void run() override;

    void acceptRedirects (const juce::String& verifier, const juce::String& state);
    ConnectionOutcome handleConnection (BrowserConnection& connection, const juce::String& verifier, const juce::String& state);
    bool processRequest (juce::StreamingSocket& connection, const juce::String& requestLine,
                         const juce::String& verifier, const juce::String& state);
    std::shared_ptr<Session> exchangeCode (const juce::String& code, const juce::String& verifier);
    juce::String makeLoginUrl (const juce::String& challenge, const juce::String& state) const;

    void finishSignedIn (juce::StreamingSocket* connection, std::shared_ptr<Session> session);
    void finishCancelled (juce::StreamingSocket* connection);
    void finishWithError (juce::StreamingSocket* connection, const juce::String& message);
    void postOutcome (const SignInOutcome& outcome);
    void sendResponse (juce::StreamingSocket& connection, const juce::String& statusLine, const juce::String& message);
    bool writeResponse (juce::StreamingSocket& connection, const juce::String& statusLine, const juce::String& message);
    bool drainArrived (juce::StreamingSocket& connection);

    int port = -1;
    const juce::URL signInUrl;
    const juce::String clientId;
    juce::StreamingSocket listenSocket; // sign-in thread only
    std::mutex streamLock;
    std::unique_ptr<platform::HttpStream> exchangeStream;
    const std::function<void (const SignInOutcome&)> onOutcome;
    std::vector<char> readBuffer;

    JUCE_DECLARE_NON_COPYABLE (AuthCallbackServer)
};

} // namespace oq
