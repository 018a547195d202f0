/*
 * Tests the JSON parser and writer through text: accepted documents are parsed and written again,
 * malformed ones must give no value. The remaining tests cover object access, escaping and the
 * nesting limit.
 */
#include "FakeJson.h"

#include <gtest/gtest.h>

using namespace oqfake;

namespace
{
    // Input text and the compact form expected from dump(), which also labels the row in failures.
    struct RoundTrip
    {
        const char* text;
        const char* written;

        friend void PrintTo (const RoundTrip& c, std::ostream* os) { *os << c.written; }
    };

    class JsonRoundTrip : public ::testing::TestWithParam<RoundTrip>
    {
    };

    // Takes bare text, since a rejected document has no written form to compare.
    class JsonRejects : public ::testing::TestWithParam<const char*>
    {
    };
} // namespace

TEST_P (JsonRoundTrip, ParsesAndWritesCompactly)
{
    const auto parsed = Json::parse (GetParam().text);
    ASSERT_TRUE (parsed) << GetParam().text;
    EXPECT_EQ (parsed->dump(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    JsonRoundTrip,
    ::testing::Values (RoundTrip { "null", "null" },
                       RoundTrip { " true ", "true" },
                       RoundTrip { "42", "42" },
                       RoundTrip { "-0.25", "-0.25" },
                       RoundTrip { "1e3", "1000" },
                       RoundTrip { "0.1", "0.1" },
                       RoundTrip { R"("a\"b\\c\n\u00e9")", "\"a\\\"b\\\\c\\n\xc3\xa9\"" },
                       RoundTrip { R"("\ud83c\udfb9")", "\"\xf0\x9f\x8e\xb9\"" },
                       RoundTrip { "[1, [2, []], {}]", "[1,[2,[]],{}]" },
                       RoundTrip { R"({"z": 1, "a": {"y": null, "b": [true]}})", R"({"z":1,"a":{"y":null,"b":[true]}})" },
                       RoundTrip { "  \r\n [ ] \n", "[]" }));

TEST_P (JsonRejects, MalformedDocument)
{
    EXPECT_FALSE (Json::parse (GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P (Table,
                          JsonRejects,
                          ::testing::Values ("", "  ", "{} trailing", "{\"a\":}", "[1,]", "{\"a\" 1}", "\"open", "tru", "{'a': 1}", "[1 2]", "-", "\"\\x\""));

TEST (FakeJson, SetReplacesInPlaceAndKeepsOrder)
{
    auto object = Json::object ({ { "b", 1 }, { "a", 2 } });
    // "b" stays first although its value changes type; the new key "c" goes to the end.
    object.set ("b", "x");
    object.set ("c", nullptr);

    EXPECT_EQ (object.dump(), R"({"b":"x","a":2,"c":null})");
    EXPECT_TRUE (object.has ("c"));
    EXPECT_FALSE (object.has ("d"));
    // Reading an absent key, or a key of a number, gives null. Only has() tells "d" from "c",
    // which is present and null.
    EXPECT_TRUE (object["d"].isNull());
    EXPECT_TRUE (Json (5)["a"].isNull());
}

TEST (FakeJson, ControlCharactersAreEscaped)
{
    // The zero byte is added as a char because a string built from a literal would end at it.
    EXPECT_EQ (quoteJson (std::string ("a\x01") + '\0'), "\"a\\u0001\\u0000\"");
}

TEST (FakeJson, DeepNestingIsRefusedRatherThanOverflowingTheStack)
{
    // The brackets are never closed, so the text is malformed anyway; the point is that the parser
    // returns at all.
    EXPECT_FALSE (Json::parse (std::string (100000, '[')));
}
