#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** Writes a parameter schema without the members that do not change its meaning
    ("description", "title", "default", "units") and with every object's members sorted
    by name, on one line and byte for byte as juce::JSON::toString (value, true) writes
    such a value. Nested schemas are normalised where the structure says they are
    schemas: each value of "properties" of an "object", the elements of "anyOf" and
    "items" of an "array"; anything else is written as it is. Pure; any thread. */
void writeNormalisedSchema (juce::OutputStream& out, const juce::var& schema);

/** The schema's fingerprint: XXH3 128 of the text writeNormalisedSchema writes, as the
    hexadecimal digits of the high half followed by those of the low half, each without
    leading zeros. Pure; any thread. */
juce::String computeSchemaHash (const juce::var& schema);

} // namespace oq
