/*
 * Translates between base64url and standard Base64 by swapping two characters and the padding; JWT
 * segments pass through that translation before they are parsed as JSON.
 */
#include "signin/Base64Url.h"

#include "common/JsonParse.h"

#include <stdexcept>

namespace oq
{

juce::String base64UrlToBase64 (const juce::String& text)
{
    // The outer remainder turns 4 into 0: 6 characters get two "=", 7 get one, 8 get none.
    const auto padding = (4 - text.length() % 4) % 4;

    return (text + juce::String::repeatedString ("=", padding))
               .replaceCharacter ('_', '/')
               .replaceCharacter ('-', '+');
}

juce::String base64ToBase64Url (const juce::String& text)
{
    return text.trimCharactersAtEnd ("=")
               .replaceCharacter ('/', '_')
               .replaceCharacter ('+', '-');
}

juce::var decodeJwtPayload (const juce::String& segment)
{
    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, base64UrlToBase64 (segment)))
        throw std::invalid_argument ("JWT payload is not a valid Base64-encoded string");

    return parseJsonOrVoid (decoded.toUTF8());
}

} // namespace oq
