#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** The PKCE pair of one browser sign-in (method S256). */
struct PkcePair
{
    juce::String challenge; // base64url of SHA-256 over the verifier, 43 characters
    juce::String verifier;  // base64url of 32 secure random bytes, 43 characters
};

/** A new pair from the system's secure random generator. Throws std::runtime_error
    when the generator cannot be read. Any thread. */
PkcePair makePkcePair();

/** The S256 challenge of a verifier. Pure; any thread. */
juce::String makePkceChallenge (const juce::String& verifier);

/** base64url without padding of numBytes secure random bytes: the verifier, and the
    OAuth state of a sign-in. Throws std::runtime_error when the generator cannot be
    read. Any thread. */
juce::String makeRandomBase64Url (std::size_t numBytes);

} // namespace oq
