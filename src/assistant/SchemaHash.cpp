/*
 * Turns a JSON schema into one canonical line of text and hashes that line, so that member order
 * and purely descriptive members of a schema do not affect the fingerprint. computeSchemaHash
 * collects the text from writeNormalisedSchema in memory before hashing it. Below that,
 * writeNormalised and writeEachNormalised call each other down through nested schemas, and a value
 * that is not treated as a schema goes to JUCE's JSON writer unchanged.
 */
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

    // juce::String::compare orders by code point, which is the byte order of UTF-8.
    std::vector<Member> sortedMembers (const juce::NamedValueSet& members)
    {
        // The pairs point at values inside the given set, so the result may be used only while
        // that set exists and stays unmodified.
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

    // What is not normalised is JUCE's to write, so its text cannot drift from the
    // writer's; the separators below are the ones that writer puts on one line.
    void writeAsItIs (juce::OutputStream& out, const juce::var& value)
    {
        juce::JSON::writeToStream (out, value, true);
    }

    void writeNormalised (juce::OutputStream& out, const juce::var& node, bool isPropertyMap);

    void writeEachNormalised (juce::OutputStream& out, const juce::Array<juce::var>& elements)
    {
        out << '[';

        for (int i = 0; i < elements.size(); ++i)
        {
            if (i > 0)
                out << ", ";

            writeNormalised (out, elements.getReference (i), false);
        }

        out << ']';
    }

    // For example, {"type": "string", "title": "A", "enum": ["b", "a"]} becomes {"enum": ["b",
    // "a"], "type": "string"}: the title goes and the members are sorted, but the enum keeps its
    // order.
    void writeNormalised (juce::OutputStream& out, const juce::var& node, bool isPropertyMap)
    {
        auto* object = node.getDynamicObject();

        if (object == nullptr)
        {
            writeAsItIs (out, node);
            return;
        }

        static const juce::Identifier anyOf ("anyOf"), items ("items"), properties ("properties"), typeName ("type");

        const auto& members = object->getProperties();
        const auto* typeValue = members.getVarPointer (typeName);
        // Without a "type" this is an empty string, which matches neither "array" nor "object", so
        // "items" and "properties" are then written as they are.
        const auto type = typeValue != nullptr ? typeValue->toString() : juce::String();
        auto first = true;

        out << '{';

        for (const auto& [name, value] : sortedMembers (members))
        {
            if (! first)
                out << ", ";

            first = false;
            writeAsItIs (out, name.toString());
            out << ": ";

            // This test must come first: the keys of a property map are parameter names, so one
            // called "items" or "anyOf" is an ordinary parameter whose value is a schema.
            if (isPropertyMap)
                writeNormalised (out, *value, false);
            else if (name == anyOf && value->isArray())
                writeEachNormalised (out, *value->getArray());
            else if (name == items && type == "array")
                writeNormalised (out, *value, false);
            else if (name == properties && type == "object")
                writeNormalised (out, *value, true);
            else
                writeAsItIs (out, *value);
        }

        out << '}';
    }

    juce::String toHex (XXH64_hash_t half)
    {
        return juce::String::toHexString ((juce::uint64) half);
    }
} // namespace

void writeNormalisedSchema (juce::OutputStream& out, const juce::var& schema)
{
    writeNormalised (out, schema, false);
}

juce::String computeSchemaHash (const juce::var& schema)
{
    juce::MemoryOutputStream text (1024);
    writeNormalisedSchema (text, schema);

    const auto hash = XXH3_128bits (text.getData(), text.getDataSize());
    return toHex (hash.high64) + toHex (hash.low64);
}

} // namespace oq
