#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace oq
{

/** The height of text wrapped at width in font, as its glyphs' bounding box including
    white space, rounded up. */
inline int wrappedTextHeight (const juce::Font& font, const juce::String& text, int width, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, 0.0f, (float) width, justification);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getHeight());
}

} // namespace oq
