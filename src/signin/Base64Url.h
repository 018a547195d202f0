#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** Standard Base64 with "=" padding from base64url ("-" for "+", "_" for "/", no
    padding). Pure; any thread. */
juce::String base64UrlToBase64 (const juce::String& text);

/** base64url without padding from standard Base64. Pure; any thread. */
juce::String base64ToBase64Url (const juce::String& text);

/** The JSON value of one base64url segment of a JWT: void when the decoded text is not
    JSON, or empty. Throws std::invalid_argument when the segment is not valid base64url.
    Pure; any thread. */
juce::var decodeJwtPayload (const juce::String& segment);

} // namespace oq
