/*
 * Checks that the emoji and sans-serif typefaces named by the platform code are installed, and
 * that the emoji one has real shapes for the symbols in use. A name lookup alone would not show
 * that, so the text is laid out and its glyph outlines are counted.
 */
#include "platform/Typefaces.h"
#include "service/RAIIJuceGUI.h"
#include "support/Pump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    // The glyphs that a face draws for text, as a count of non-empty outlines.
    int drawnGlyphs (const juce::String& typefaceName, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typefaceName, 20.0f, juce::Font::plain), text, 0.0f, 20.0f);

        int drawn = 0;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            juce::Path outline;
            glyphs.getGlyph (i).createPath (outline);
            // A glyph without an outline, as for a space, adds nothing to the count.
            drawn += outline.isEmpty() ? 0 : 1;
        }

        return drawn;
    }
} // namespace

TEST (Typefaces, theEmojiAndSansSerifFacesAreInstalledAndDraw)
{
    auto gui = GuiLifetimeHolder::get();

    EXPECT_EQ (oq::platform::emojiTypefaceName(), "Symbola");
    EXPECT_EQ (oq::platform::defaultSansSerifTypefaceName(), "DejaVu Sans");

    const auto installed = juce::Font::findAllTypefaceNames();
    EXPECT_TRUE (installed.contains (oq::platform::emojiTypefaceName())) << "fonts-symbola";
    EXPECT_TRUE (installed.contains (oq::platform::defaultSansSerifTypefaceName())) << "fonts-dejavu-core";

    // The model line's emoji: brain, weight lifter, writing hand.
    const juce::String emoji (juce::CharPointer_UTF8 ("\xf0\x9f\xa7\xa0\xf0\x9f\x8f\x8b\xe2\x9c\x8d"));
    // The bytes are three UTF-8 characters of 4, 4 and 3 bytes, so three outlines are expected.
    EXPECT_EQ (drawnGlyphs (oq::platform::emojiTypefaceName(), emoji), 3);

    // The hold on the GUI is given up first, so that the pump can see it shut down.
    gui.reset();
    EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
}
