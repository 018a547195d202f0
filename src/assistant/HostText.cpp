/*
 * Turns host bytes into text and JSON, repairing invalid UTF-8 instead of rejecting the whole
 * text. textFromHost steps through the bytes with validSequenceLength and builds a repaired copy
 * only if it meets a bad byte; jsonFromHost parses the result.
 */
#include "assistant/HostText.h"

#include "common/JsonParse.h"

#include <cstring>
#include <string>

namespace oq
{
namespace
{
    // The length of the valid UTF-8 sequence at text, or 0: no overlong forms, no
    // surrogates, nothing above U+10FFFF.
    size_t validSequenceLength (const unsigned char* text, size_t available)
    {
        const auto lead = text[0];

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        uint32_t minimum = 0, codePoint = 0;

        if ((lead & 0xe0) == 0xc0)      { length = 2; minimum = 0x80;    codePoint = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; minimum = 0x800;   codePoint = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; minimum = 0x10000; codePoint = lead & 0x07u; }
        else                            return 0;

        // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
        if (length > available)
            return 0;

        for (size_t i = 1; i < length; ++i)
        {
            if ((text[i] & 0xc0) != 0x80)
                return 0;

            // Each following byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            codePoint = (codePoint << 6) | (text[i] & 0x3fu);
        }

        // The minimum catches overlong forms: c0 80 decodes to 0, below 0x80.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return 0;

        return length;
    }
} // namespace

juce::String textFromHost (const char* text)
{
    if (text == nullptr)
        return {};

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    const auto size = std::strlen (text);
    std::string repaired;
    size_t copiedUpTo = 0;

    for (size_t i = 0; i < size;)
    {
        if (const auto length = validSequenceLength (bytes + i, size - i))
        {
            i += length;
            continue;
        }

        // Copies the valid run before the bad byte, then skips that byte alone: 61 e2 82 62
        // becomes "a", two replacement characters and "b".
        repaired.append (text + copiedUpTo, i - copiedUpTo);
        repaired.append ("\xef\xbf\xbd");
        copiedUpTo = ++i;
    }

    // Any repair leaves this at 1 or more, so zero means the text was valid throughout.
    if (copiedUpTo == 0)
        return juce::String::fromUTF8 (text, (int) size);

    repaired.append (text + copiedUpTo, size - copiedUpTo);
    return juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
}

juce::var jsonFromHost (const char* text)
{
    return text != nullptr ? parseJsonOrVoid (textFromHost (text)) : juce::var();
}

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

} // namespace oq
