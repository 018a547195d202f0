#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** What a line of the example-generation log reports. */
enum class GenerationLogKind : int
{
    exampleGenerated = 0,     // text: the preset's name
    exampleFailed = 1,        // text: the preset's name
    generationCancelled = 2,  // text: "CANCELLED"
    allExamplesGenerated = 3, // text: "ALL EXAMPLES GENERATED SUCCESSFULLY"
    presetWithoutId = 4,      // text: the preset's name; the preset was skipped
    presetWithRepeatedId = 5, // text: the preset's name; the preset was skipped
    noExamplesGenerated = 6   // text: "NO EXAMPLES GENERATED": every preset was skipped
};

/** One line of the example-generation log. */
struct GenerationLogLine
{
    GenerationLogKind kind;
    juce::String text;
};

} // namespace oq
