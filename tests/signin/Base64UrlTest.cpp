/*
 * Checks the conversion between Base64 and Base64url text in both directions, and the decoding of
 * a JWT payload segment into a JSON value. The conversions work on the text alone: two characters
 * are swapped, and the padding is dropped one way and worked out again from the length the other
 * way. The decoding tests build their valid segments with the same conversion.
 */
#include "signin/Base64Url.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
struct Conversion
{
    const char* base64;
    const char* base64Url;
};

// Byte strings of lengths 0 to 6 (every padding) with "+" and "/" in every position.
const Conversion conversions[] = {
    { "", "" },
    { "+w==", "-w" },
    { "//8=", "__8" },
    { "+/+/", "-_-_" },
    { "/+/+/w==", "_-_-_w" },
    { "++//+w==", "--__-w" },
    { "AAAA//++", "AAAA__--" },
    { "ab+/cd8=", "ab-_cd8" },
};

TEST (Base64Url, convertsBothWays)
{
    for (const auto& c : conversions)
    {
        EXPECT_EQ (oq::base64ToBase64Url (c.base64), c.base64Url) << c.base64;
        EXPECT_EQ (oq::base64UrlToBase64 (c.base64Url), c.base64) << c.base64Url;
    }
}

// Base64 turns three bytes into four characters, so lengths 0 to 6 meet each amount of padding at
// least twice.
TEST (Base64Url, roundTripsEveryByteLength)
{
    for (size_t length = 0; length <= 6; ++length)
    {
        juce::MemoryBlock bytes (length);

        for (size_t i = 0; i < length; ++i)
            bytes[i] = (char) (0xfb + i); // 0xfb.. give "+" and "/" in the Base64 text

        const auto base64 = juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
        const auto url = oq::base64ToBase64Url (base64);

        EXPECT_FALSE (url.containsAnyOf ("+/=")) << url;
        EXPECT_EQ (oq::base64UrlToBase64 (url), base64);
    }
}

// Padding fills up to the next multiple of four. A single "a" gets three "=" although no bytes
// encode to it: the conversion does not judge its input, and decodeJwtPayload throws for the same
// text.
TEST (Base64Url, padsByLengthModuloFour)
{
    EXPECT_EQ (oq::base64UrlToBase64 ("abcd"), "abcd");
    EXPECT_EQ (oq::base64UrlToBase64 ("ab"), "ab==");
    EXPECT_EQ (oq::base64UrlToBase64 ("abc"), "abc=");
    EXPECT_EQ (oq::base64UrlToBase64 ("a"), "a===");
}

// Encodes the UTF-8 bytes without the terminating null, which would otherwise become part of the
// payload.
juce::String urlSegmentOf (const juce::String& text)
{
    return oq::base64ToBase64Url (juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

TEST (DecodeJwtPayload, returnsTheJsonValue)
{
    const auto payload = oq::decodeJwtPayload (urlSegmentOf (R"({"cognito:username":"ann","n":[1,2]})"));

    ASSERT_TRUE (payload.isObject());
    EXPECT_EQ (payload["cognito:username"].toString(), "ann");
    EXPECT_EQ (payload["n"].size(), 2);
}

// A segment that decodes but holds no JSON gives a void value; an exception is kept for segments
// that cannot be decoded.
TEST (DecodeJwtPayload, textThatIsNotJsonIsVoid)
{
    EXPECT_TRUE (oq::decodeJwtPayload (urlSegmentOf ("just some words")).isVoid());
    EXPECT_TRUE (oq::decodeJwtPayload ("").isVoid());
}

// Covers characters outside the alphabet, "=" in front or in the middle, and lengths such as 1 and
// 5 that leave one character over.
TEST (DecodeJwtPayload, throwsOnSegmentsThatAreNotBase64Url)
{
    for (const auto* segment : { "*", "ab*d", "abcde", "a", "=abc", "a=bc", "ab.c" })
    {
        try
        {
            oq::decodeJwtPayload (segment);
            ADD_FAILURE() << segment << " decoded";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ (error.what(), "JWT payload is not a valid Base64-encoded string");
        }
    }
}
} // namespace
