#include "assistant/SchemaHash.h"

#include <xxhash.h>

#include <algorithm>

namespace oq
{
namespace
{
    bool isIgnoredMember (const juce::Identifier& name)
    {
        static const juce::Identifier ignored[] { "description", "title", "default", "units" };
        return std::find (std::begin (ignored), std::end (ignored), name) != std::end (ignored);
    }

    // juce::String::compare orders by code point, which is the byte order of UTF-8.
    std::vector<juce::Identifier> sortedMemberNames (const juce::NamedValueSet& members)
    {
        std::vector<juce::Identifier> names;

        for (const auto& member : members)
            if (! isIgnoredMember (member.name))
                names.push_back (member.name);

        std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
        {
            return a.toString().compare (b.toString()) < 0;
        });

        return names;
    }

    juce::var normaliseEach (const juce::Array<juce::var>& elements)
    {
        juce::Array<juce::var> normalised;

        for (const auto& element : elements)
            normalised.add (normaliseSchema (element, false));

        return normalised;
    }

    juce::String toHex (XXH64_hash_t half)
    {
        return juce::String::toHexString ((juce::uint64) half);
    }
} // namespace

juce::var normaliseSchema (const juce::var& node, bool isPropertyMap)
{
    auto* object = node.getDynamicObject();

    if (object == nullptr)
        return node;

    const auto& members = object->getProperties();
    const auto type = members.contains ("type") ? members["type"].toString() : juce::String();
    auto result = std::make_unique<juce::DynamicObject>();

    for (const auto& name : sortedMemberNames (members))
    {
        const auto& value = members[name];

        if (isPropertyMap)
            result->setProperty (name, normaliseSchema (value, false));
        else if (name == juce::Identifier ("anyOf") && value.isArray())
            result->setProperty (name, normaliseEach (*value.getArray()));
        else if (name == juce::Identifier ("items") && type == "array")
            result->setProperty (name, normaliseSchema (value, false));
        else if (name == juce::Identifier ("properties") && type == "object")
            result->setProperty (name, normaliseSchema (value, true));
        else
            result->setProperty (name, value);
    }

    return result.release();
}

juce::String computeSchemaHash (const juce::var& schema)
{
    const auto text = juce::JSON::toString (normaliseSchema (schema, false), true, 3);
    const auto utf8 = text.toUTF8();
    const auto hash = XXH3_128bits (utf8.getAddress(), utf8.sizeInBytes() - 1);
    return toHex (hash.high64) + toHex (hash.low64);
}

} // namespace oq
