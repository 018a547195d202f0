#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's fourteen opaque colours, built when the library loads. Constant: safe
    to read from any thread. */
namespace oq::Palette
{
extern const juce::Colour ink;
extern const juce::Colour background;
extern const juce::Colour surface;
extern const juce::Colour mutedText;
extern const juce::Colour text;
extern const juce::Colour panel;
extern const juce::Colour panelHighlight;
extern const juce::Colour promptBubble;
extern const juce::Colour accent;
extern const juce::Colour orange;
extern const juce::Colour teal;
extern const juce::Colour positive;
extern const juce::Colour caution;
extern const juce::Colour negative;
} // namespace oq::Palette
