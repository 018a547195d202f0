#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** The sign-in service's token endpoint, below its base address. */
inline constexpr const char* tokenEndpointPath = "oauth2/token";

/** The header line of both token grants, which post a form. */
inline const juce::String formContentTypeHeader ("Content-Type: application/x-www-form-urlencoded\r\n");

/** Connection time-out of both token grants; the HTTP layer has none by default. */
inline constexpr int tokenRequestTimeoutMs = 45000;

} // namespace oq
