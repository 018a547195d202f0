#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** A text the host passed in: null reads as "", the bytes are decoded as UTF-8, and each
    byte that does not belong to a valid UTF-8 sequence reads as U+FFFD. Any thread. */
juce::String textFromHost (const char* text);

/** A host text that should be JSON: void when it is null or does not parse. Any
    thread. */
juce::var jsonFromHost (const char* text);

/** True for a JSON object (juce::var counts arrays as objects too). */
bool isJsonObject (const juce::var& value);

} // namespace oq
