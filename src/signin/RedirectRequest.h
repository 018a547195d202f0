#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace oq
{

/** What the bytes that a browser connection has sent so far hold. */
struct RedirectRequestBytes
{
    enum class Kind
    {
        incomplete, // the header has not ended yet
        tooLarge,   // more than the limit arrived before the header ended
        complete
    };

    Kind kind = Kind::incomplete;
    juce::String requestLine; // set when complete: the first line, without its CRLF
};

/** Reads the request line once the header has ended within maxBytes. Pure; any thread. */
RedirectRequestBytes readRedirectRequestBytes (const char* bytes, std::size_t size, std::size_t maxBytes);

/** What a complete request asks of the running sign-in. */
struct RedirectRequest
{
    enum class Kind
    {
        foreign, // not this attempt's redirect: answer with statusLine and message, go on waiting
        refused, // the attempt's redirect, without a code: the attempt ends with message
        code     // the attempt's redirect with its sign-in code
    };

    Kind kind = Kind::foreign;
    juce::String statusLine;
    juce::String message;
    juce::String code; // as received, not percent-decoded
};

/** Judges a request line against the attempt's OAuth state; port names the redirect port
    in the sign-in service's refusal. Only a GET of "/" whose "state" equals the
    attempt's (compared in constant time) is the redirect. Pure; any thread. */
RedirectRequest judgeRedirectRequest (const juce::String& requestLine, const juce::String& state, int port);

} // namespace oq
