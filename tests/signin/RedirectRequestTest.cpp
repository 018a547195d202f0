/*
 * Checks the two steps that turn bytes from the browser into a sign-in result. The first decides
 * whether the request header is complete within a size limit and gives out its first line. The
 * second judges that line against the state of the running attempt and yields a code, a refusal,
 * or a foreign request with the status line to answer it.
 */
#include "signin/RedirectRequest.h"

#include <gtest/gtest.h>

#include <string>

using oq::RedirectRequest;
using oq::RedirectRequestBytes;

// The limit of 64 bytes includes the blank line that ends the header: 60 characters plus 4 are
// just accepted, 61 plus 4 are too large. Each byte becomes one character, so 0xff turns into
// U+00FF, which is C3 BF in UTF-8. The request line stays empty unless the header is complete.
TEST (RedirectRequest, theHeaderMustEndWithinTheLimit)
{
    struct Case { const char* name; std::string bytes; RedirectRequestBytes::Kind kind; std::string line; };

    const Case cases[] {
        { "nothingYet", "", RedirectRequestBytes::Kind::incomplete, "" },
        { "lineWithoutTheBlankLine", "GET / HTTP/1.1\r\nHost: x\r\n", RedirectRequestBytes::Kind::incomplete, "" },
        { "complete", "GET /?a=1 HTTP/1.1\r\nHost: x\r\n\r\n", RedirectRequestBytes::Kind::complete, "GET /?a=1 HTTP/1.1" },
        { "headerEndsAtTheLimit", std::string (60, 'x') + "\r\n\r\n", RedirectRequestBytes::Kind::complete, std::string (60, 'x') },
        { "headerEndsPastTheLimit", std::string (61, 'x') + "\r\n\r\n", RedirectRequestBytes::Kind::tooLarge, "" },
        { "bytesOutsideAsciiStayOneCharacterEach", "GET /\xff\xfe HTTP/1.1\r\n\r\n", RedirectRequestBytes::Kind::complete, "GET /\xc3\xbf\xc3\xbe HTTP/1.1" },
    };

    for (const auto& c : cases)
    {
        const auto read = oq::readRedirectRequestBytes (c.bytes.data(), c.bytes.size(), 64);
        EXPECT_EQ (read.kind, c.kind) << c.name;
        EXPECT_EQ (read.requestLine.toStdString(), c.line) << c.name;
    }
}

// Only foreign requests carry a status line. The state must match as a whole, so "s1x" does not
// pass for "s1". The code is handed on still encoded, as "abc%2B", while the error description is
// decoded for the reader.
TEST (RedirectRequest, onlyAGetOfTheRootWithTheAttemptsStateIsTheRedirect)
{
    struct Case { const char* name; const char* line; RedirectRequest::Kind kind; const char* statusLine; const char* text; };

    const auto foreign = RedirectRequest::Kind::foreign;
    const Case cases[] {
        { "code", "GET /?state=s1&code=abc%2B HTTP/1.1", RedirectRequest::Kind::code, "", "abc%2B" },
        { "notHttp", "hello", foreign, "HTTP/1.1 400 Bad Request", "The browser sent something that is not an HTTP request" },
        { "otherPath", "GET /favicon.ico HTTP/1.1", foreign, "HTTP/1.1 404 Not Found",
          "This address only takes the sign-in redirect of the running sign-in" },
        { "post", "POST /?state=s1&code=abc HTTP/1.1", foreign, "HTTP/1.1 404 Not Found",
          "This address only takes the sign-in redirect of the running sign-in" },
        { "otherState", "GET /?state=s2&code=abc HTTP/1.1", foreign, "HTTP/1.1 400 Bad Request",
          "This address only takes the sign-in redirect of the running sign-in" },
        { "stateAsAPrefix", "GET /?state=s1x&code=abc HTTP/1.1", foreign, "HTTP/1.1 400 Bad Request",
          "This address only takes the sign-in redirect of the running sign-in" },
        { "noCode", "GET /?state=s1 HTTP/1.1", RedirectRequest::Kind::refused, "",
          "The browser redirect did not contain a sign-in code" },
        { "refusedByTheService", "GET /?state=s1&error=access_denied&error_description=User+said+no%21 HTTP/1.1",
          RedirectRequest::Kind::refused, "", "The login server refused the sign-in: access_denied: User said no! (redirect port 49153)" },
    };

    for (const auto& c : cases)
    {
        // The port is only quoted in the message of a refusal by the service, as the last row
        // shows.
        const auto request = oq::judgeRedirectRequest (c.line, "s1", 49153);
        EXPECT_EQ (request.kind, c.kind) << c.name;
        EXPECT_EQ (request.statusLine.toStdString(), c.statusLine) << c.name;
        // The text column holds the code for a row that yields one and the message for the others.
        EXPECT_EQ ((request.kind == RedirectRequest::Kind::code ? request.code : request.message).toStdString(), c.text) << c.name;
    }
}
