#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** The deepest nesting of arrays and objects accepted in any JSON text the library
    reads: service replies, token replies, the session file and the host's texts.

    JUCE's parser (and var's destructor) recurse once per level, so deep brackets from
    outside would overflow the stack of whichever thread parses them; a host thread may
    have far less stack than a worker. Real documents nest a few tens of levels at most.
*/
inline constexpr int maxJsonNesting = 128;

/** Parses JSON as juce::JSON::parse does, but fails text nested deeper than
    maxJsonNesting before the recursive parse starts (the check is one linear scan).
    On failure `result` is void and the reason names the limit. Safe from any thread.
*/
juce::Result parseJson (const juce::String& text, juce::var& result);

/** True when an array or object in `text` opens deeper than maxJsonNesting. */
bool jsonNestsTooDeep (const juce::String& text);

/** The parsed value of `text`, or a void var when it does not parse or nests too deep. */
juce::var parseJsonOrVoid (const juce::String& text);

} // namespace oq
