#include "signin/FindBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Search
{
    std::string haystack;
    std::string needle;
    int expectedOffset; // -1: not found
};

const Search searches[] = {
    { "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "\r\n\r\n", 23 },
    { "\r\r\n\r\n", "\r\n\r\n", 1 },        // after a lone CR
    { "\r\n\r\nrest", "\r\n\r\n", 0 },      // at the very start
    { "a\r\n\r", "\r\n\r\n", -1 },          // cut short at the end
    { "\r\n", "\r\n\r\n", -1 },             // shorter than the needle
    { "GET / HTTP/1.1\r\nHost", "\r\n", 14 },
    { "\r\n\r\r\n\r\n", "\r\n\r\n", 3 },   // inside an earlier partial match
    { "abc", "", 0 },
    { "", "", 0 },
    { "", "\r\n", -1 },
};

TEST (FindBytes, findsTheFirstOccurrence)
{
    for (const auto& s : searches)
    {
        const auto* found = oq::findBytes (s.haystack.data(), s.haystack.size(), s.needle.data(), s.needle.size());
        const auto offset = found == nullptr ? -1 : (int) (found - s.haystack.data());

        EXPECT_EQ (offset, s.expectedOffset) << testing::PrintToString (s.haystack);
    }
}
} // namespace
