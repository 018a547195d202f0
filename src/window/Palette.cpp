/*
 * Defines the colours as ARGB constants. Static objects in other source files must not read them
 * while being constructed, because the order of initialisation across source files is unspecified;
 * this includes constructing an OqLookAndFeel.
 */
#include "window/Palette.h"

namespace oq::Palette
{
const juce::Colour ink { 0xff202122 };
const juce::Colour background { 0xff15161d };
const juce::Colour surface { 0xff2d2e30 };
const juce::Colour mutedText { 0xffb0b1b3 };
const juce::Colour text { 0xffe4e4e4 };
const juce::Colour panel { 0xff151d23 };
const juce::Colour panelHighlight { 0xff1e2d2d };
const juce::Colour promptBubble { 0xff2b3439 };
const juce::Colour accent { 0xffa6efa3 };
const juce::Colour orange { 0xfff4a34d };
const juce::Colour teal { 0xff18a0af };
const juce::Colour positive { 0xff7bc37e };
const juce::Colour caution { 0xffe3b04b };
const juce::Colour negative { 0xffc4625e };
} // namespace oq::Palette
