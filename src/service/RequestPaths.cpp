/*
 * Percent-encodes outside text with JUCE's URL escaping.
 */
#include "service/RequestPaths.h"

namespace oq
{

juce::String pathSegment (const juce::String& text)
{
    // The escaper leaves dots alone, so ".." is turned into "%2E%2E" here.
    if (text == "." || text == "..")
        return text.replace (".", "%2E");

    return juce::URL::addEscapeChars (text, true);
}

juce::String queryValue (const juce::String& text)
{
    return juce::URL::addEscapeChars (text, true);
}

} // namespace oq
