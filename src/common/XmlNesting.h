#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** The deepest nesting of elements accepted in an XML text that the library reads.

    JUCE's XmlDocument recurses once per element level, so deep elements from outside
    would overflow the stack of the thread that parses them. The library's own
    documents nest a few levels.
*/
inline constexpr int maxXmlNesting = 128;

/** True when juce::XmlDocument can parse `text` without deep recursion: no element opens
    deeper than maxXmlNesting, and there is no document type declaration, whose entities
    XmlDocument expands recursively. One linear scan; comments, CDATA sections,
    processing instructions and quoted attribute values are skipped. A malformed text is
    left for the parser to refuse. Any thread. */
bool isXmlSafeToParse (const juce::String& text);

} // namespace oq
