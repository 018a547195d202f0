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

/** Makes the label wrap its text onto as many lines as it needs, where labels otherwise
    draw one line cut at their edges: for texts that must be read whole, such as errors.
    Size it with labelHeightFor. */
inline void setTextWraps (juce::Label& label)
{
    label.getProperties().set ("wrapsText", true);
}

inline bool textWraps (const juce::Label& label)
{
    return label.getProperties()["wrapsText"];
}

/** The height a label needs to show its whole text wrapped at width, in the font and
    within the border that its look-and-feel draws it with. */
inline int labelHeightFor (juce::Label& label, int width)
{
    auto& lookAndFeel = label.getLookAndFeel();
    const auto border = lookAndFeel.getLabelBorderSize (label);
    const auto textHeight = wrappedTextHeight (lookAndFeel.getLabelFont (label), label.getText(),
                                               width - border.getLeftAndRight(), label.getJustificationType());
    return textHeight + border.getTopAndBottom();
}

} // namespace oq
