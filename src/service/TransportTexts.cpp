/*
 * Builds the sentences that tell a user or caller why a request to the service failed. The
 * connection and redirect functions give a bare reason, which fits into the brackets of
 * couldNotReachMessage; the others return complete sentences. No state is kept, so the result
 * depends on the arguments alone.
 */
#include "service/TransportTexts.h"

#include "common/JsonParse.h"
#include "platform/ReplyBody.h"

namespace oq
{

juce::String connectionFailureReason (bool cancelled, double elapsedMs, int connectionTimeoutMs)
{
    if (cancelled)
        return "request cancelled";

    // With a time-out of 10000 ms, a failure at 8999 ms is "connection failed" and one at 9000 ms
    // is "no response within 10 s".
    if (elapsedMs < connectionTimeoutMs - 1000.0)
        return "connection failed";

    return "no response within " + juce::String (connectionTimeoutMs / 1000) + " s";
}

juce::String redirectFailureReason (platform::HttpStream::RedirectFailure failure)
{
    using RedirectFailure = platform::HttpStream::RedirectFailure;

    switch (failure)
    {
        case RedirectFailure::wouldDropBody: return "redirected in a way that would lose the request's content";
        case RedirectFailure::notWebAddress: return "redirected to an address that is not http or https";
        case RedirectFailure::tooMany:       return "redirected more than " + juce::String (platform::HttpStream::maxRedirects) + " times";
        case RedirectFailure::none:          break;
    }

    // Reached for none: no redirect failure gives an empty reason.
    return {};
}

juce::String couldNotReachMessage (const juce::String& host, const juce::String& reason)
{
    return "Could not reach " + host + " (" + reason + ")";
}

juce::String notJsonMessage (int status, const juce::String& replyText)
{
    // The cut comes before the replacement, so the 80 characters are counted in the trimmed reply.
    // A lone line feed is kept as it is.
    const auto snippet = replyText.trim().substring (0, 80).replace ("\r\n", "  ");

    juce::String message ("HTTP " + juce::String (status) + " returned a page that is not JSON");

    // A blank reply leaves nothing to quote, so the bracket is left out.
    if (snippet.isNotEmpty())
        message << " (starts with \"" << snippet << "\")";

    return message + ". If you are on public Wi-Fi, open a browser to complete the network sign-in, then retry.";
}

juce::String tooDeepMessage (int status)
{
    return "HTTP " + juce::String (status) + " returned JSON nested more than " + juce::String (maxJsonNesting)
           + " levels deep, which is not read";
}

juce::String replyTooLargeMessage (const juce::String& host)
{
    return "The reply from " + host + " was larger than " + juce::String (platform::maxReplyBodyBytes / (1024 * 1024))
           + " MB and was not read";
}

juce::String rejectedSignInReason (const juce::String& path, juce::Time now)
{
    return "The server rejected your sign-in (HTTP 401 from " + path
           + "). Your session may have expired or this computer's clock may be wrong (local time "
           + now.toISO8601 (true) + "). Please sign in again.";
}

} // namespace oq
