/*
 * Makes random base64url strings and derives a PKCE challenge by hashing the verifier's text, not
 * the random bytes behind it.
 */
#include "signin/Pkce.h"

#include "platform/SecureRandom.h"
#include "signin/Base64Url.h"

#include <juce_cryptography/juce_cryptography.h>

#include <vector>

namespace oq
{

juce::String makeRandomBase64Url (std::size_t numBytes)
{
    std::vector<unsigned char> bytes (numBytes);
    platform::fillWithSecureRandomBytes (bytes.data(), bytes.size());

    return base64ToBase64Url (juce::Base64::toBase64 (bytes.data(), bytes.size()));
}

juce::String makePkceChallenge (const juce::String& verifier)
{
    const auto utf8 = verifier.toUTF8();
    // sizeInBytes counts the terminating zero, which must stay out of the hash: a 43-character
    // verifier gives 44, so 43 bytes are hashed.
    const auto digest = juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).getRawData();

    return base64ToBase64Url (juce::Base64::toBase64 (digest.getData(), digest.getSize()));
}

PkcePair makePkcePair()
{
    PkcePair pair;
    pair.verifier = makeRandomBase64Url (32);
    pair.challenge = makePkceChallenge (pair.verifier);
    return pair;
}

} // namespace oq
