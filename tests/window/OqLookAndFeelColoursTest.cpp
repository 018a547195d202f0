/*
 * Pins the colours of the palette, of the program's own colour ids and of the JUCE ids that the
 * look-and-feel sets, comparing exact ARGB values. Two tables pair each id with its value and two
 * tests walk them, while the palette test compares constants and needs no look-and-feel. The last
 * test follows lookUpColour through its sources in order: the component's own colour, the parent's
 * when inheritance is asked for, the look-and-feel's, and finally opaque black.
 */
#include "WindowTestSupport.h"

#include "window/ColourLookup.h"
#include "window/Palette.h"

namespace
{
    using LF = oq::OqLookAndFeel;

    // One row of a table: name appears in failure messages, id is looked up, and argb is the exact
    // result with alpha in the top byte.
    struct ColourCase
    {
        const char* name;
        int id;
        juce::uint32 argb;
    };

    // The translucent rows are palette colours with a lower alpha: presetText is the accent a6efa3
    // at 0x80, which is 128 of 255 or about half, listScrollBar is the surface colour at the same
    // alpha, and icon is the muted text colour at 0xb2, 178 of 255 or about 0.7.
    const ColourCase programColours[] = {
        { "chatBackground", LF::chatBackgroundColourId, 0xff15161d },
        { "error", LF::errorColourId, 0xffc4625e },
        { "conversationBackground", LF::conversationBackgroundColourId, 0xff151d23 },
        { "messageText", LF::messageTextColourId, 0xffa6efa3 },
        { "promptBackground", LF::promptBackgroundColourId, 0xff2b3439 },
        { "listScrollBar", LF::listScrollBarColourId, 0x802d2e30 },
        { "presetText", LF::presetTextColourId, 0x80a6efa3 },
        { "presetSelectedText", LF::presetSelectedTextColourId, 0xffa6efa3 },
        { "viewportTop", LF::viewportTopColourId, 0xff1e2d2d },
        { "viewportBottom", LF::viewportBottomColourId, 0xff151d23 },
        { "selectorBackground", LF::selectorBackgroundColourId, 0xff2d2e30 },
        { "icon", LF::iconColourId, 0xb2b0b1b3 },
        { "iconHighlight", LF::iconHighlightColourId, 0xffa6efa3 },
        { "logo", LF::logoColourId, 0xffa6efa3 },
        { "logoSecondary", LF::logoSecondaryColourId, 0xffffc0cb },
        { "spinner", LF::spinnerColourId, 0xffa6efa3 },
        { "headerBackground", LF::headerBackgroundColourId, 0xff2d2e30 },
        { "headerText", LF::headerTextColourId, 0xffa6efa3 },
        { "datasetBackground", LF::datasetBackgroundColourId, 0xff15161d },
        { "loginBackground", LF::loginBackgroundColourId, 0xff15161d },
    };

    // Two rows expect 0x00000000, fully transparent, so a label shows what lies behind it and a
    // focused editor draws no outline of its own.
    const ColourCase juceColours[] = {
        { "window background", juce::ResizableWindow::backgroundColourId, 0xff2d2e30 },
        { "window title", juce::DocumentWindow::textColourId, 0xffe4e4e4 },
        { "label background", juce::Label::backgroundColourId, 0x00000000 },
        { "label text", juce::Label::textColourId, 0xffe4e4e4 },
        { "text button", juce::TextButton::buttonColourId, 0xff15161d },
        { "text button on", juce::TextButton::buttonOnColourId, 0xffa6efa3 },
        { "text button text off", juce::TextButton::textColourOffId, 0xffa6efa3 },
        { "text button text on", juce::TextButton::textColourOnId, 0xff000000 },
        { "editor background", juce::TextEditor::backgroundColourId, 0xff151d23 },
        { "editor text", juce::TextEditor::textColourId, 0xffa6efa3 },
        { "editor highlight", juce::TextEditor::highlightColourId, 0xffa6efa3 },
        { "editor highlighted text", juce::TextEditor::highlightedTextColourId, 0xff202122 },
        { "caret", juce::CaretComponent::caretColourId, 0xffe4e4e4 },
        { "editor focused outline", juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { "scroll bar background", juce::ScrollBar::backgroundColourId, 0xff15161d },
        { "scroll bar thumb", juce::ScrollBar::thumbColourId, 0xffe4e4e4 },
        { "tooltip background", juce::TooltipWindow::backgroundColourId, 0xff15161d },
        { "tooltip text", juce::TooltipWindow::textColourId, 0xffb0b1b3 },
        { "tooltip outline", juce::TooltipWindow::outlineColourId, 0xffb0b1b3 },
        { "toggle text", juce::ToggleButton::textColourId, 0xffe4e4e4 },
        { "toggle tick", juce::ToggleButton::tickColourId, 0xffa6efa3 },
        { "toggle tick disabled", juce::ToggleButton::tickDisabledColourId, 0xff15161d },
    };
    // Adds nothing to the fixture; it gives these tests a suite name of their own.
    class OqLookAndFeelColours : public oqtest::WindowTest
    {
    };
} // namespace

TEST (Palette, holdsTheFourteenOpaqueColours)
{
    using namespace oq::Palette;

    // Literal values stand beside the constants, so a changed palette entry fails here even where
    // the look-and-feel follows the change.
    const std::pair<juce::Colour, juce::uint32> cases[] = {
        { ink, 0xff202122 }, { background, 0xff15161d }, { surface, 0xff2d2e30 }, { mutedText, 0xffb0b1b3 },
        { text, 0xffe4e4e4 }, { panel, 0xff151d23 }, { panelHighlight, 0xff1e2d2d }, { promptBubble, 0xff2b3439 },
        { accent, 0xffa6efa3 }, { orange, 0xfff4a34d }, { teal, 0xff18a0af }, { positive, 0xff7bc37e },
        { caution, 0xffe3b04b }, { negative, 0xffc4625e },
    };

    for (const auto& [colour, argb] : cases)
        EXPECT_EQ (colour.getARGB(), argb) << juce::String::toHexString ((int) argb);
}

TEST_F (OqLookAndFeelColours, programIdsHoldTheirValuesExactly)
{
    auto& laf = *lookAndFeel;

    for (const auto& c : programColours)
    {
        // Checked apart from the value because findColour also returns a colour for an id that was
        // never set, and asserts in debug builds.
        EXPECT_TRUE (laf.isColourSpecified (c.id)) << c.name;
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.argb)
            << c.name << ": 0x" << juce::String::toHexString ((int) laf.findColour (c.id).getARGB());
    }

    // The highlighted ids must directly follow their plain ones. An id inserted between a pair
    // breaks this even when both colours are still right.
    EXPECT_EQ (LF::iconHighlightColourId, LF::iconColourId + 1);
    EXPECT_EQ (LF::presetSelectedTextColourId, LF::presetTextColourId + 1);
}

TEST_F (OqLookAndFeelColours, juceIdsHoldTheirValuesExactly)
{
    auto& laf = *lookAndFeel;

    for (const auto& c : juceColours)
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.argb)
            << c.name << ": 0x" << juce::String::toHexString ((int) laf.findColour (c.id).getARGB());
}

TEST_F (OqLookAndFeelColours, unsetIdsResolveToOpaqueBlackAndComponentsOverrideOrInherit)
{
    auto& laf = *lookAndFeel;
    juce::Component parent, child;
    // Inheritance needs the parent link alone, so the child is added without being made visible.
    parent.addChildComponent (child);

    EXPECT_FALSE (laf.isColourSpecified (LF::treeNodeColourId));
    EXPECT_FALSE (laf.isColourSpecified (LF::treeBranchColourId));
    // With no colour set on the child, the parent or the look-and-feel, the lookup ends in black,
    // with inheritance as well as without.
    EXPECT_EQ (oq::lookUpColour (child, LF::treeNodeColourId, true), juce::Colours::black);
    EXPECT_EQ (oq::lookUpColour (child, LF::treeBranchColourId, false), juce::Colours::black);

    // Neither component has this colour yet, so the look-and-feel's accent comes through.
    EXPECT_EQ (oq::lookUpColour (child, LF::messageTextColourId, true), oq::Palette::accent);

    // A colour on the parent now stands between the child and the look-and-feel, and counts only
    // when inheritance is asked for.
    parent.setColour (LF::messageTextColourId, juce::Colours::orange);
    EXPECT_EQ (oq::lookUpColour (child, LF::messageTextColourId, true), juce::Colours::orange);
    EXPECT_EQ (oq::lookUpColour (child, LF::messageTextColourId, false), oq::Palette::accent)
        << "without inheritance the parent's colour is skipped";

    // The child's own red goes before the parent's orange, even with inheritance on.
    child.setColour (LF::messageTextColourId, juce::Colours::red);
    EXPECT_EQ (oq::lookUpColour (child, LF::messageTextColourId, true), juce::Colours::red);

}
