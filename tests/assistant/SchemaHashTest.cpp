/*
 * Checks that a JSON schema is reduced to one normalised line of text and that its hash is XXH3's
 * 128 bits over exactly that line. A table pairs schemas with their expected text, and the
 * expected hash is computed from that text independently of the code under test. Further tests
 * show which changes to a schema leave the hash alone. Recorded hashes catch a change that would
 * move the text and the computed expectation together.
 */
#include "assistant/SchemaHash.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <string>

using namespace oq;

namespace
{
    // Read as UTF-8 because some schemas hold raw bytes beyond ASCII. Text that does not parse
    // gives a void value, which is then written as null.
    juce::var parse (const char* json)
    {
        return juce::JSON::parse (juce::String::fromUTF8 (json));
    }

    std::string normalisedText (const juce::var& schema)
    {
        juce::MemoryOutputStream text;
        writeNormalisedSchema (text, schema);
        return text.toString().toStdString();
    }

    // The hash of exactly these bytes, formatted here without the library's help.
    std::string hashOfText (const std::string& text)
    {
        const auto hash = XXH3_128bits (text.data(), text.size());
        // Two halves of at most 16 digits and the terminator need 33 characters.
        char digits[40];
        // The high half comes first and neither half is padded, so leading zeros are lost and the
        // result may be shorter than 32 digits.
        std::snprintf (digits, sizeof (digits), "%llx%llx", (unsigned long long) hash.high64, (unsigned long long) hash.low64);
        return digits;
    }

    struct NormalisedCase
    {
        // Becomes part of the test's name, so it must be unique and made of letters and digits.
        const char* name;
        const char* schema;
        const char* normalisedText;
    };

    // A schema's members are sorted, and title, description, default and units are left out. This
    // goes on into properties if the type is the text object, into items if it is array, and into
    // the elements of an anyOf array. Everything else is copied with its member order kept, as the
    // enum case shows. A property map is filtered like a schema, so a property called title
    // disappears too. Numbers keep their kind: 24 and 24.0 stay different texts, while
    // 0.30000000000000004 is written as 0.3.
    const NormalisedCase normalisedCases[] {
        { "synthExample",
          R"({"type": "object", "title": "Synth", "properties": {
                "gain": {"type": "number", "description": "Gain", "minimum": -24, "maximum": 24, "units": "dB"},
                "mode": {"anyOf": [{"const": "a", "title": "A"}, {"const": "b"}]}}})",
          R"({"properties": {"gain": {"maximum": 24, "minimum": -24, "type": "number"}, "mode": {"anyOf": [{"const": "a"}, {"const": "b"}]}}, "type": "object"})" },
        { "itemsOfAnArrayAreNormalised",
          R"({"type": "array", "items": {"type": "number", "title": "x"}})",
          R"({"items": {"type": "number"}, "type": "array"})" },
        { "itemsWithoutATypeAreCopied",
          R"({"items": {"title": "x", "type": "number"}})",
          R"({"items": {"title": "x", "type": "number"}})" },
        { "enumAndRequiredAreCopied",
          R"({"required": [{"description": "d", "b": 1}], "enum": [{"title": "t", "a": 2}]})",
          R"({"enum": [{"title": "t", "a": 2}], "required": [{"description": "d", "b": 1}]})" },
        { "aPropertyNamedTitleIsLeftOut",
          R"({"type": "object", "properties": {"title": {"type": "string"}, "b": {"type": "number", "default": 1}}})",
          R"({"properties": {"b": {"type": "number"}}, "type": "object"})" },
        { "propertiesOfANonObjectAreCopied",
          R"({"properties": {"x": {"title": "t"}}})",
          R"({"properties": {"x": {"title": "t"}}})" },
        { "aTypeThatIsNoTextDoesNotRecurse",
          R"({"type": ["object"], "properties": {"x": {"title": "t"}}})",
          R"({"properties": {"x": {"title": "t"}}, "type": ["object"]})" },
        { "anyOfThatIsNoArrayIsCopied",
          R"({"anyOf": {"title": "t", "a": 1}})",
          R"({"anyOf": {"title": "t", "a": 1}})" },
        { "namesSortByCodePoint",
          "{\"\xc3\xa9\": 1, \"a\": 2, \"Z\": 3, \"_\": 4}",
          R"({"Z": 3, "_": 4, "a": 2, "\u00e9": 1})" },
        { "numbersAsJuceWritesThem",
          R"({"d": 0.1, "c": 24.0, "b": 24, "a": -3.25})",
          R"({"a": -3.25, "b": 24, "c": 24.0, "d": 0.1})" },
        { "nestedPropertyMapsAreNormalised",
          R"({"type": "object", "properties": {"env": {"type": "object", "title": "Envelope",
                "properties": {"release": {"units": "ms", "type": "number"}, "attack": {"type": "number"}}}}})",
          R"({"properties": {"env": {"properties": {"attack": {"type": "number"}, "release": {"type": "number"}}, "type": "object"}}, "type": "object"})" },
        { "escapesAsJuceWritesThem",
          "{\"type\": \"object\", \"properties\": {\"q\\\"b\\\\s\": {\"const\": \"tab\\there\\nline\\r\\u0001\\u0007\\b\\f/\"}}}",
          R"({"properties": {"q\"b\\s": {"const": "tab\there\nline\r\u0001\a\b\f/"}}, "type": "object"})" },
        { "unicodeBeyondTheBasicPlaneAsSurrogatePairs",
          "{\"anyOf\": [{\"const\": \"\xf0\x9f\x8e\xb9 \xe2\x82\xac \xc3\xbc\", \"title\": \"t\"}], \"\xe2\x82\xac\": \"\x7f\"}",
          R"({"anyOf": [{"const": "\ud83c\udfb9 \u20ac \u00fc"}], "\u20ac": "\u007f"})" },
        { "doublesIntegersAndLiterals",
          R"({"a": 1e300, "b": 1.0e-7, "c": -0.0, "d": 0.30000000000000004, "e": 9007199254740993, "f": -2147483649, "g": true, "h": null, "i": 2.5e3, "j": 123456.789})",
          R"({"a": 1.0e300, "b": 1.0e-7, "c": -0.0, "d": 0.3, "e": 9007199254740993, "f": -2147483649, "g": true, "h": null, "i": 2500.0, "j": 123456.789})" },
        { "emptyContainersAndNestedArrays",
          R"({"type": "object", "properties": {"e": {}, "m": {"type": "array", "items": {"type": "array", "items": {"enum": [[], [[1, {"z": 1, "a": 2}]], {}], "title": "x"}}}}, "required": []})",
          R"({"properties": {"e": {}, "m": {"items": {"items": {"enum": [[], [[1, {"z": 1, "a": 2}]], {}]}, "type": "array"}, "type": "array"}}, "required": [], "type": "object"})" },
        { "anyOfElementsThatAreNoObjects",
          R"({"anyOf": [1, "two", [3, {"title": "t"}], null, {"type": "object", "properties": {"b": {"units": "u"}, "a": {"default": 1}}}]})",
          R"({"anyOf": [1, "two", [3, {"title": "t"}], null, {"properties": {"a": {}, "b": {}}, "type": "object"}]})" },
        { "aSchemaThatIsNoObject",
          "[1, 2]",
          "[1, 2]" },
        { "aSchemaThatDoesNotParse",
          "{\"type\": ",
          "null" },
    };

    class NormalisedSchema : public testing::TestWithParam<NormalisedCase>
    {
    };
} // namespace

TEST_P (NormalisedSchema, isWrittenOnOneLineAndHashedAsThatText)
{
    const auto& c = GetParam();
    const auto schema = parse (c.schema);

    EXPECT_EQ (normalisedText (schema), c.normalisedText);
    // The expected hash is taken from the expected text and not from the produced one, so this
    // also fails if the hash is made from some other text.
    EXPECT_EQ (computeSchemaHash (schema).toStdString(), hashOfText (c.normalisedText));
}

// Names each instance after its case, so a failure reports the case and not an index.
INSTANTIATE_TEST_SUITE_P (SchemaHash, NormalisedSchema, testing::ValuesIn (normalisedCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Copying a juce::var that holds an object shares the object, so leaving out members in place
// would change the caller's schema even through a const reference.
TEST (SchemaHash, normalisingLeavesTheGivenSchemaAlone)
{
    const auto schema = parse (R"({"type": "object", "title": "t", "properties": {"b": {"description": "d"}, "a": {}}})");
    const auto before = juce::JSON::toString (schema, true);

    // Called only for what it might do to the schema; the text is not needed.
    normalisedText (schema);

    EXPECT_EQ (juce::JSON::toString (schema, true), before);
}

TEST (SchemaHash, membersThatDoNotChangeTheMeaningDoNotChangeTheHash)
{
    const auto plain = computeSchemaHash (parse (R"({"type": "object", "properties": {"gain": {"type": "number", "maximum": 1}, "on": {"type": "boolean"}}})"));

    // The variants differ from plain in member order, then in description, units and default, then
    // in title, at the top as well as inside properties.
    for (const auto* variant : {
             R"({"properties": {"on": {"type": "boolean"}, "gain": {"maximum": 1, "type": "number"}}, "type": "object"})",
             R"({"type": "object", "description": "all", "properties": {"gain": {"type": "number", "maximum": 1, "units": "dB"}, "on": {"type": "boolean", "default": true}}})",
             R"({"title": "T", "type": "object", "properties": {"gain": {"title": "Gain", "type": "number", "maximum": 1}, "on": {"type": "boolean"}}})" })
        EXPECT_EQ (computeSchemaHash (parse (variant)), plain) << variant;

    // The counterpart: a maximum of 2 instead of 1 changes what the schema allows, so the hash
    // must differ.
    EXPECT_NE (computeSchemaHash (parse (R"({"type": "object", "properties": {"gain": {"type": "number", "maximum": 2}, "on": {"type": "boolean"}}})")), plain);
}

// The input has no space after the colon but the normalised text has one, so the hash matches the
// spaced form. A single trailing space would already give another hash.
TEST (SchemaHash, theExactTextIsHashedSoSpacingCounts)
{
    const auto hash = computeSchemaHash (parse (R"({"n":89})")).toStdString();

    EXPECT_EQ (hash, hashOfText (R"({"n": 89})"));
    EXPECT_NE (hash, hashOfText (R"({"n":89})"));
    EXPECT_NE (hash, hashOfText (R"({"n": 89} )"));
}

// These values do not depend on hashOfText(), so they also catch a change that would alter both it
// and the code under test.
TEST (SchemaHash, goldenValues)
{
    struct Golden
    {
        const char* schema;
        const char* hash;
        // True where the hash is shorter than 32 digits. The second and third have 30, so two
        // leading zeros were lost in each.
        bool halfWithLeadingZeros;
    };

    // Computed once with XXH3_128bits over the normalised texts null, {"n": 89} and {"n": 206}.
    const Golden golden[] {
        { "not json", "dc32537e27486e2c652e7b35ccc22eda", false },
        { R"({"n": 89})", "10bdc2e7eb25d65c89c2da6697505c", true },
        { R"({"n": 206})", "d7c91996fc7ec9fbce3cc38758956a", true },
    };

    for (const auto& g : golden)
    {
        const auto hash = computeSchemaHash (parse (g.schema));
        EXPECT_EQ (hash.toStdString(), g.hash) << g.schema;
        EXPECT_EQ (hash.length() < 32, g.halfWithLeadingZeros) << "halves are not padded: " << g.schema;
    }

    // A default-made value and text that fails to parse are both void, so they share the first
    // hash.
    EXPECT_EQ (computeSchemaHash ({}).toStdString(), golden[0].hash) << "a void schema hashes as null";
}

// A plug-in's worth of parameters of every kind, its hash recorded once; any change to how
// the normalised text is written changes it.
TEST (SchemaHash, aLargeSchemaKeepsItsRecordedHash)
{
    juce::String text ("{\"type\": \"object\", \"title\": \"Synth\", \"required\": [\"p0\"], \"properties\": {");

    for (int index = 0; index < 300; ++index)
    {
        // Every seventh name, from p0 to p294, ends in escaped characters, one of them a surrogate
        // pair. The parser decodes them, so the writer has to escape them again.
        const auto name = "\"p" + juce::String (index) + (index % 7 == 0 ? "_\\u00e9\\ud83c\\udfb9" : "") + "\": ";

        if (index > 0)
            text << ", ";

        // The four kinds take turns, 75 of each: a number with fractional limits, a boolean with
        // quotes and a line break in its description, a choice of text and number, and an array.
        // For index 4 the limits are -1 and 6000.
        switch (index % 4)
        {
            case 0:  text << name << "{\"type\": \"number\", \"minimum\": " << -index * 0.25 << ", \"maximum\": " << index * 1.5e3
                          << ", \"default\": 0.1, \"units\": \"dB\", \"title\": \"Gain " << index << "\"}"; break;
            case 1:  text << name << "{\"type\": \"boolean\", \"description\": \"On \\\"or\\\" off\\n\", \"default\": false}"; break;
            case 2:  text << name << "{\"anyOf\": [{\"const\": \"sine\\t\", \"title\": \"Sine\"}, {\"const\": " << index
                          << ", \"title\": \"N\"}], \"default\": \"sine\"}"; break;
            default: text << name << "{\"type\": \"array\", \"items\": {\"type\": \"integer\", \"enum\": [1, 2, " << index
                          << "], \"title\": \"x\"}, \"maxItems\": " << index << "}"; break;
        }
    }

    text << "}}";

    const auto schema = juce::JSON::parse (text);
    // A slip in the text built above would parse to a void value and hash as null. This tells such
    // a slip from a real change in the writer.
    ASSERT_TRUE (schema.isObject());
    EXPECT_EQ (computeSchemaHash (schema).toStdString(), "63ca9f77c3e55ee681c6f2bf0a2d82c7");
}
