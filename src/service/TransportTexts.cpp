#include "service/TransportTexts.h"

namespace oq
{

juce::String connectionFailureReason (bool cancelled, double elapsedMs, int connectionTimeoutMs)
{
    if (cancelled)
        return "request cancelled";

    if (elapsedMs < connectionTimeoutMs - 1000.0)
        return "connection failed";

    return "no response within " + juce::String (connectionTimeoutMs / 1000) + " s";
}

juce::String couldNotReachMessage (const juce::String& host, const juce::String& reason)
{
    return "Could not reach " + host + " (" + reason + ")";
}

juce::String notJsonMessage (int status, const juce::String& replyText)
{
    const auto snippet = replyText.trim().substring (0, 80).replace ("\r\n", "  ");

    juce::String message ("HTTP " + juce::String (status) + " returned a page that is not JSON");

    if (snippet.isNotEmpty())
        message << " (starts with \"" << snippet << "\")";

    return message + ". If you are on public Wi-Fi, open a browser to complete the network sign-in, then retry.";
}

juce::String rejectedSignInReason (const juce::String& path, juce::Time now)
{
    return "The server rejected your sign-in (HTTP 401 from " + path
           + "). Your session may have expired or this computer's clock may be wrong (local time "
           + now.toISO8601 (true) + "). Please sign in again.";
}

} // namespace oq
