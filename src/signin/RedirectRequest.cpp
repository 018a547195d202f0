/*
 * Judges what a browser connection sent in two stages: the first waits for a whole HTTP header and
 * cuts out its request line, the second matches that line against the running sign-in. A request
 * counts as foreign until its method, path and state have all matched. Only after that can it
 * yield a code or a refusal, so a stray request does not end the attempt.
 */
#include "signin/RedirectRequest.h"

#include "signin/FindBytes.h"
#include "signin/FormEncoding.h"

namespace oq
{
namespace
{
    const juce::String badRequestStatus ("HTTP/1.1 400 Bad Request");
    const juce::String notFoundStatus ("HTTP/1.1 404 Not Found");

    const juce::String notHttpText ("The browser sent something that is not an HTTP request");
    const juce::String notTheRedirectText ("This address only takes the sign-in redirect of the running sign-in");

    // Splits at every single separator, so two blanks in a row give an empty part: "GET", two
    // blanks and "/ HTTP/1.1" make four parts, and the caller's count of three fails.
    juce::StringArray splitRequestLine (const juce::String& line)
    {
        juce::StringArray parts;
        int start = 0;

        // Runs one past the last character so that the part after the last separator is added too.
        for (int i = 0; i <= line.length(); ++i)
        {
            if (i == line.length() || juce::String (" \t\r\n").containsChar (line[i]))
            {
                parts.add (line.substring (start, i));
                start = i + 1;
            }
        }

        return parts;
    }

    /** The raw value of the first query member named exactly key, or empty. */
    juce::String queryValue (const juce::String& query, const juce::String& key)
    {
        // A member without "=" is all name and has an empty value. A value keeps its further "="
        // signs: "state=a=b" gives "a=b".
        for (const auto& member : juce::StringArray::fromTokens (query, "&", ""))
            if (member.upToFirstOccurrenceOf ("=", false, false) == key)
                return member.fromFirstOccurrenceOf ("=", false, false);

        return {};
    }

    // Gathers the differences over the whole length instead of stopping at the first one, so the
    // time taken does not tell how many leading bytes match.
    bool equalInConstantTime (const juce::String& a, const juce::String& b)
    {
        const auto* x = a.toRawUTF8();
        const auto* y = b.toRawUTF8();
        const auto length = a.getNumBytesAsUTF8();

        if (length != b.getNumBytesAsUTF8())
            return false;

        unsigned char difference = 0;

        for (std::size_t i = 0; i < length; ++i)
            difference |= (unsigned char) (x[i] ^ y[i]);

        return difference == 0;
    }

    RedirectRequest foreign (const juce::String& statusLine, const juce::String& message)
    {
        return { RedirectRequest::Kind::foreign, statusLine, message, {} };
    }

    RedirectRequest refused (const juce::String& message)
    {
        return { RedirectRequest::Kind::refused, {}, message, {} };
    }
} // namespace

RedirectRequestBytes readRedirectRequestBytes (const char* bytes, std::size_t size, std::size_t maxBytes)
{
    static constexpr char headerEnd[] = "\r\n\r\n";
    const auto searched = juce::jmin (size, maxBytes);

    if (findBytes (bytes, searched, headerEnd, 4) != nullptr)
    {
        // The header's end itself begins with CRLF, so this search finds a line end there at the
        // latest and lineEnd is not null.
        const auto* lineEnd = findBytes (bytes, searched, headerEnd, 2);
        return { RedirectRequestBytes::Kind::complete,
                 juce::String (juce::CharPointer_ASCII (bytes), (size_t) (lineEnd - bytes)) };
    }

    // Exactly maxBytes without a header end is still incomplete; one byte more is too large.
    return { size > maxBytes ? RedirectRequestBytes::Kind::tooLarge : RedirectRequestBytes::Kind::incomplete, {} };
}

RedirectRequest judgeRedirectRequest (const juce::String& requestLine, const juce::String& state, int port)
{
    const auto parts = splitRequestLine (requestLine);

    if (parts.size() != 3)
        return foreign (badRequestStatus, notHttpText);

    const auto& target = parts[1];
    const auto path = target.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto query = target.fromFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (parts[0] != "GET" || path != "/")
        return foreign (notFoundStatus, notTheRedirectText);

    // The value is compared as received, without percent-decoding. A base64url state fits this, as
    // none of its characters needs encoding.
    if (! equalInConstantTime (queryValue (query, "state"), state))
        return foreign (badRequestStatus, notTheRedirectText);

    // A code takes precedence over an "error" member in the same redirect; an empty code counts as
    // none.
    if (const auto code = queryValue (query, "code"); code.isNotEmpty())
        return { RedirectRequest::Kind::code, {}, {}, code };

    const auto error = queryValue (query, "error");

    if (error.isEmpty())
        return refused ("The browser redirect did not contain a sign-in code");

    // "+" written as "%2B" is a blank too, as the service's own pages show it.
    const auto description = decodeFormValue (queryValue (query, "error_description")).replaceCharacter ('+', ' ');

    return refused ("The login server refused the sign-in: " + error
                    + (description.isNotEmpty() ? ": " + description : juce::String())
                    + " (redirect port " + juce::String (port) + ")");
}

} // namespace oq
