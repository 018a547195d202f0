/*
 * Escapes and unescapes URL and form text byte by byte over its UTF-8 form. encodeForm() relies on
 * percentEncode(), which writes a space as "%20", while decodeFormValue() accepts both that and
 * "+".
 */
#include "signin/FormEncoding.h"

#include <cstring>

namespace oq
{
namespace
{
    int hexValue (char c)
    {
        return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);
    }
} // namespace

juce::String percentEncode (const juce::String& text, const char* alsoKeep)
{
    static constexpr const char* hexDigits = "0123456789ABCDEF";
    juce::MemoryOutputStream encoded;

    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = (unsigned char) *p;

        // The limit of 0x80 keeps the bytes of non-ASCII letters out, so "é" becomes "%C3%A9".
        if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
            encoded.writeByte ((char) byte);
        else if (byte < 0x80 && (std::strchr ("_-.~", byte) != nullptr || std::strchr (alsoKeep, byte) != nullptr))
            encoded.writeByte ((char) byte);
        else
        {
            encoded.writeByte ('%');
            encoded.writeByte (hexDigits[byte >> 4]);
            encoded.writeByte (hexDigits[byte & 15]);
        }
    }

    return encoded.toString();
}

juce::String encodeForm (const std::vector<std::pair<juce::String, juce::String>>& pairs)
{
    juce::StringArray parts;

    // Any "=" or "&" inside a name or value is escaped, so the separators stay unambiguous.
    for (const auto& [name, value] : pairs)
        parts.add (percentEncode (name) + "=" + percentEncode (value));

    return parts.joinIntoString ("&");
}

juce::String decodeFormValue (const juce::String& text)
{
    juce::MemoryBlock bytes;
    const auto* p = text.toRawUTF8();
    const auto length = std::strlen (p);

    for (std::size_t i = 0; i < length; ++i)
    {
        // Both digits must lie inside the text: "%41" gives "A", while a trailing "%4" or a
        // malformed "%zz" is copied as it stands.
        const auto hasEscape = p[i] == '%' && i + 2 < length;
        const auto high = hasEscape ? hexValue (p[i + 1]) : -1;
        const auto low = hasEscape ? hexValue (p[i + 2]) : -1;

        if (high >= 0 && low >= 0)
        {
            const auto byte = (char) ((high << 4) | low);
            bytes.append (&byte, 1);
            // Skips the two digits; the loop's own step skips the "%".
            i += 2;
        }
        else
        {
            const auto byte = p[i] == '+' ? ' ' : p[i];
            bytes.append (&byte, 1);
        }
    }

    // The escapes come from outside and need not spell UTF-8: JUCE's strings must never
    // hold invalid UTF-8, so such bytes read as Windows-1252, as JUCE's streams read them.
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

} // namespace oq
