#pragma once

#include "SignInTestSupport.h"

#include "FakeServices.h"
#include "signin/AuthCallbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace oqtest
{

/** What a raw loopback client got back for the bytes it sent. */
struct RawReply
{
    juce::String text;     // status line, headers and page
    bool sawEnd = false;   // the receiver ended its sending side

    juce::String statusLine() const { return text.upToFirstOccurrenceOf ("\r\n", false, false); }
    juce::String page() const { return text.fromFirstOccurrenceOf ("\r\n\r\n", false, false); }
};

/** Connects to 127.0.0.1 at the port, sends the bytes (in pieces, when given several)
    and reads until the receiver ends its side or the deadline passes. */
inline RawReply sendRaw (int port, const std::vector<std::string>& pieces, int pauseMs = 0, int deadlineMs = 10000)
{
    RawReply reply;
    juce::StreamingSocket client;

    if (! client.connect ("127.0.0.1", port, 2000))
        return reply;

    for (const auto& piece : pieces)
    {
        client.write (piece.data(), (int) piece.size());

        if (pauseMs > 0)
            juce::Thread::sleep (pauseMs);
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    char buffer[4096];

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto ready = client.waitUntilReady (true, 100);

        if (ready < 0)
            break;

        if (ready == 0)
            continue;

        const auto got = client.read (buffer, (int) sizeof (buffer), false);

        if (got <= 0)
        {
            reply.sawEnd = true;
            break;
        }

        reply.text += juce::String::fromUTF8 (buffer, got);
    }

    return reply;
}

/** Connects to 127.0.0.1 at the port, sends the bytes and resets the connection at once
    (a zero linger time makes close send RST), as a hostile local process might. */
inline bool sendThenReset (int port, const std::string& bytes)
{
    const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    const linger resetOnClose { 1, 0 };
    const auto sent = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                   && ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size()
                   && ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof (resetOnClose)) == 0;
    ::close (fd);
    return sent;
}

inline std::string redirectRequest (const juce::String& query)
{
    return ("GET /?" + query + " HTTP/1.1\r\nHost: localhost\r\nAccept: text/html\r\n\r\n").toStdString();
}

/** The login address that the library opened, taken apart. */
struct LoginAddress
{
    juce::String full, challenge, state, redirectUri;
    int port = -1;
};

/** A fake sign-in service, a browser that only records the address it is asked to open,
    and a message thread to receive outcomes on. */
class ReceiverFixture : public AuthFixture
{
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        ASSERT_TRUE (services.start());
        urlFile.deleteFile();
        ::setenv ("BROWSER", OQ_URL_RECORDING_BROWSER, 1);
        ::setenv ("OQ_TEST_BROWSER_URL_FILE", urlFile.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("OQ_TEST_BROWSER_EXIT");
    }

    void TearDown() override
    {
        server.reset();
        urlFile.deleteFile();
        AuthFixture::TearDown();
    }

    juce::String baseUrl() const { return services.baseUrl(); }

    void startServer (const juce::String& signInUrl = {})
    {
        server = std::make_unique<oq::AuthCallbackServer> (juce::URL (signInUrl.isNotEmpty() ? signInUrl : baseUrl()),
                                                           "client-1",
                                                           [this] (const oq::SignInOutcome& o) { outcomes.push_back (o); },
                                                           256);
    }

    /** Waits for the browser to be asked to open the login page. */
    LoginAddress awaitLoginAddress()
    {
        LoginAddress address;

        if (! pumpUntil ([this] { return urlFile.existsAsFile() && urlFile.loadFileAsString().endsWithChar ('\n'); }, 40000))
            return address;

        address.full = urlFile.loadFileAsString().trimEnd();
        const juce::URL url (address.full);
        const auto& names = url.getParameterNames();
        const auto& values = url.getParameterValues();

        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i] == "code_challenge") address.challenge = values[i];
            if (names[i] == "state") address.state = values[i];
            if (names[i] == "redirect_uri") address.redirectUri = values[i];
        }

        address.port = address.redirectUri.fromLastOccurrenceOf (":", false, false).getIntValue();
        return address;
    }

    std::optional<oq::SignInOutcome> awaitOutcome (int timeoutMs = 20000)
    {
        if (! pumpUntil ([this] { return ! outcomes.empty(); }, timeoutMs))
            return std::nullopt;

        return outcomes.front();
    }

    void scriptTokens (const juce::String& accessToken = "access-from-code")
    {
        services.script (oqfake::Route::post ("oauth2/token"),
                         oqfake::Reply::raw (200, makeSessionText (accessToken, "refresh-from-code").toStdString()));
    }

    oqfake::FakeServices services;
    const juce::File urlFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("oq-browser-url", ".txt");
    std::vector<oq::SignInOutcome> outcomes;
    std::unique_ptr<oq::AuthCallbackServer> server;
};

} // namespace oqtest
