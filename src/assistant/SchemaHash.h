#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** A copy of a parameter schema without the members that do not change its meaning
    ("description", "title", "default", "units") and with every object's members sorted
    by name. Nested schemas are normalised where the structure says they are schemas:
    each value of a property map (isPropertyMap), the elements of "anyOf", "items" of an
    "array" and "properties" of an "object"; anything else is copied as it is. A node
    that is not an object is returned unchanged. Pure; any thread. */
juce::var normaliseSchema (const juce::var& node, bool isPropertyMap);

/** The schema's fingerprint: XXH3 128 of the normalised schema written by JUCE's JSON
    writer on one line, as the hexadecimal digits of the high half followed by those of
    the low half, each without leading zeros. Pure; any thread. */
juce::String computeSchemaHash (const juce::var& schema);

} // namespace oq
