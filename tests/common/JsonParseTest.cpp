/*
 * Checks that parseJson accepts nesting up to maxJsonNesting, refuses anything deeper, and gives a
 * void value whenever it fails. The texts are built from the constant, so the cases at the limit
 * move with it.
 */
#include "common/JsonParse.h"

#include <gtest/gtest.h>

#include <string>

using namespace oq;

namespace
{

// Wraps inner in the given number of levels: nested (2, "[", "]") gives [[]].
std::string nested (int levels, const char* open, const char* close, const char* inner = "")
{
    std::string text;

    for (auto i = 0; i < levels; ++i)
        text += open;

    text += inner;

    for (auto i = 0; i < levels; ++i)
        text += close;

    return text;
}

} // namespace

TEST (JsonParse, acceptsNestingUpToTheLimitAndRefusesDeeperBeforeParsing)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool parses;
    };

    // The object case takes one level fewer because its inner {} is a level too, which brings it
    // exactly to the limit. Brackets inside a string add no depth, even after an escaped quote.
    const Case cases[] {
        { "arraysAtTheLimit", nested (maxJsonNesting, "[", "]"), true },
        { "objectsAtTheLimit", nested (maxJsonNesting - 1, "{\"a\":", "}", "{}"), true },
        { "oneArrayTooDeep", nested (maxJsonNesting + 1, "[", "]"), false },
        { "hostileDepthThatWouldOverflowTheStack", nested (1000000, "[", "]"), false },
        { "unclosedHostileDepth", std::string (1000000, '['), false },
        { "bracketsInsideAStringDoNotCount", "[\"" + std::string (1000, '[') + "\"]", true },
        { "escapedQuoteKeepsTheStringOpen", "[\"\\\"" + std::string (1000, '{') + "\"]", true },
        { "malformedButShallow", "{\"a\": ]", false },
    };

    for (const auto& c : cases)
    {
        juce::var parsed;
        const auto result = parseJson (juce::String (c.text), parsed);
        EXPECT_EQ (result.wasOk(), c.parses) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (parsed.isVoid(), ! c.parses) << c.name;
    }
}

TEST (JsonParse, tooDeepSaysSoAndGivesVoid)
{
    // Starts as 1, so a void afterwards shows that the failed parse cleared the old value.
    juce::var parsed { 1 };
    const auto result = parseJson (juce::String (nested (maxJsonNesting + 1, "[", "]")), parsed);

    EXPECT_TRUE (parsed.isVoid());
    EXPECT_TRUE (result.getErrorMessage().contains ("nested deeper than"));
    EXPECT_TRUE (parseJsonOrVoid (juce::String (nested (maxJsonNesting + 1, "{\"a\":", "}", "1"))).isVoid());
    EXPECT_EQ (static_cast<int> (parseJsonOrVoid ("{\"a\": 3}")["a"]), 3);
}
