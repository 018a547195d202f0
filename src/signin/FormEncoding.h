#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace oq
{

/** Every byte of the text's UTF-8 form except letters, digits, "_-.~" and the characters
    of alsoKeep written as "%" and two upper-case hex digits. Pure; any thread. */
juce::String percentEncode (const juce::String& text, const char* alsoKeep = "");

/** name=value pairs, each side percent-encoded, joined by "&": the body of a form POST.
    Pure; any thread. */
juce::String encodeForm (const std::vector<std::pair<juce::String, juce::String>>& pairs);

/** A form value decoded: "+" is a blank, "%" and two hex digits a byte (a "%" without
    them stays), the bytes read as UTF-8. Pure; any thread. */
juce::String decodeFormValue (const juce::String& text);

} // namespace oq
