#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** The colour of colourId as JUCE's lookup finds it: the component, then (when
    inheritFromParents) its parents, then its look-and-feel. When none of them sets the
    id the result is opaque black, JUCE's fallback, without the assertion JUCE raises
    for an unknown id. Message thread.
*/
juce::Colour lookUpColour (const juce::Component& component, int colourId, bool inheritFromParents);

} // namespace oq
