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

    using Member = std::pair<juce::Identifier, const juce::var*>;

    // One pass over the members: looking each name up again would search the set
    // linearly per member. juce::String::compare orders by code point, which is the
    // byte order of UTF-8.
    std::vector<Member> sortedMembers (const juce::NamedValueSet& members)
    {
        std::vector<Member> sorted;
        sorted.reserve ((size_t) members.size());

        for (const auto& member : members)
            if (! isIgnoredMember (member.name))
                sorted.emplace_back (member.name, &member.value);

        std::sort (sorted.begin(), sorted.end(), [] (const Member& a, const Member& b)
        {
            return a.first.toString().compare (b.first.toString()) < 0;
        });

        return sorted;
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

    static const juce::Identifier anyOf ("anyOf"), items ("items"), properties ("properties"), typeName ("type");

    const auto& members = object->getProperties();
    const auto* typeValue = members.getVarPointer (typeName);
    const auto type = typeValue != nullptr ? typeValue->toString() : juce::String();
    auto result = std::make_unique<juce::DynamicObject>();

    for (const auto& [name, value] : sortedMembers (members))
    {
        if (isPropertyMap)
            result->setProperty (name, normaliseSchema (*value, false));
        else if (name == anyOf && value->isArray())
            result->setProperty (name, normaliseEach (*value->getArray()));
        else if (name == items && type == "array")
            result->setProperty (name, normaliseSchema (*value, false));
        else if (name == properties && type == "object")
            result->setProperty (name, normaliseSchema (*value, true));
        else
            result->setProperty (name, *value);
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
