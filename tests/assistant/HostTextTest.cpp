/*
 * Checks how raw bytes from a host become text and JSON: bytes that are not valid UTF-8 turn into
 * replacement characters, and input that does not parse as JSON comes back as a void value.
 */
#include "assistant/HostText.h"

#include <gtest/gtest.h>

using namespace oq;

TEST (HostText, decodesUtf8AndReplacesWhatIsNotUtf8)
{
    struct Case
    {
        const char* name;
        const char* bytes;
        const char* expectedUtf8;
    };

    // One U+FFFD, written \xef\xbf\xbd, is expected per rejected byte, not per bad sequence: the
    // cut-off \xe2\x82 gives two, the surrogate's three bytes give three.
    const Case cases[] {
        { "null", nullptr, "" },
        { "empty", "", "" },
        { "ascii", "gain", "gain" },
        { "twoAndFourByteCharacters", "caf\xc3\xa9 \xf0\x9f\x8e\xb9", "caf\xc3\xa9 \xf0\x9f\x8e\xb9" },
        { "loneContinuationByte", "a\x80z", "a\xef\xbf\xbdz" },
        { "truncatedSequenceAtTheEnd", "ab\xe2\x82", "ab\xef\xbf\xbd\xef\xbf\xbd" },
        { "overlongSlash", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "aboveTheLastCodePoint", "\xf4\x90\x80\x80!", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!" },
        { "invalidLeadByte", "\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFromHost (c.bytes).toStdString(), c.expectedUtf8) << c.name;
}

TEST (HostText, jsonIsVoidUnlessItParses)
{
    EXPECT_TRUE (jsonFromHost (nullptr).isVoid());
    EXPECT_TRUE (jsonFromHost ("{").isVoid());
    EXPECT_TRUE (jsonFromHost ("").isVoid());
    EXPECT_EQ (jsonFromHost (R"({"name": "caf\u00e9"})")["name"].toString(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    // A bad byte inside a string value is replaced and does not make the parse fail.
    EXPECT_EQ (jsonFromHost ("{\"name\": \"a\x80\"}")["name"].toString(), juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd")));
}
