#pragma once

#include "platform/HttpStream.h"

#include <juce_core/juce_core.h>

namespace oq
{

/*  The failure texts of the service transport, word for word as callers and users see
    them. Pure functions; any thread.
*/

/** Why a request did not reach its service: "request cancelled" when it was
    cancelled; else "connection failed", or, once the connection time-out has all but
    run out (from one second before it), "no response within " + its seconds + " s". */
juce::String connectionFailureReason (bool cancelled, double elapsedMs, int connectionTimeoutMs);

/** Why a redirect ended a request, as the reason of couldNotReachMessage. */
juce::String redirectFailureReason (platform::HttpStream::RedirectFailure failure);

/** "Could not reach " + host + " (" + reason + ")". */
juce::String couldNotReachMessage (const juce::String& host, const juce::String& reason);

/** The text for a reply that is not JSON, quoting its first 80 characters after
    trimming, each CRLF in them shown as two spaces. */
juce::String notJsonMessage (int status, const juce::String& replyText);

/** The text for a reply too deeply nested to read. */
juce::String tooDeepMessage (int status);

/** The text for a reply body above the largest one read: "The reply from " + host +
    " was larger than " + the limit in MB + " MB and was not read". */
juce::String replyTooLargeMessage (const juce::String& host);

/** The reason given to Auth when the retry after a renewal is rejected as well. */
juce::String rejectedSignInReason (const juce::String& path, juce::Time now);

} // namespace oq
