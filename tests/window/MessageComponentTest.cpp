/*
 * Tests how a message lays out, colours and fades its text, and how it turns from painted text
 * into a selectable editor. Height depends on width, so tests call layOut before they read it and
 * again after the text or the way it is shown has changed. The first press creates the editor;
 * from then on the same editor is refilled and faded, and its text height decides the height of
 * the message.
 */
#include "WindowTestSupport.h"

#include "window/MessageComponent.h"
#include "window/Palette.h"

namespace
{
    class MessageComponentTest : public oqtest::WindowTest
    {
    protected:
        // Lays the message out at width, as a list does: width first, then its height.
        static void layOut (oq::MessageComponent& message, int width)
        {
            message.setSize (width, 1);
            message.setSize (width, message.getIntrinsicHeight());
        }

        static void press (oq::MessageComponent& message)
        {
            message.mouseDown (oqtest::mouseEventAt (message, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
        }
    };

    const juce::String longText ("The filter opens slowly while the envelope decays, so the pad brightens "
                                 "over the first two seconds and then settles into a warm, even tone.");
} // namespace

TEST_F (MessageComponentTest, anEmptyTextNeedsSixteenPixels)
{
    oq::MessageComponent message ({}, false);
    layOut (message, 300);
    EXPECT_EQ (message.getMarkup(), "");
    // With no text only the fixed margin is left, the same 16 that is added to the editor's text
    // height further down.
    EXPECT_EQ (message.getIntrinsicHeight(), 16);
}

TEST_F (MessageComponentTest, usesTheProgramsTypefaceAtElevenPointsWithBoldRuns)
{
    oq::MessageComponent message ("plain **bold**", false);
    message.sendLookAndFeelChange();
    const auto& text = message.getAttributedText();

    // Has to stop the test on a mismatch, since attributes 0 and 1 are read below.
    ASSERT_EQ (text.getNumAttributes(), 2);
    EXPECT_EQ (text.getText(), "plain bold");
    EXPECT_EQ (text.getAttribute (0).font.getTypefaceName(), "Liberation Mono");
    EXPECT_FALSE (text.getAttribute (0).font.isBold());
    EXPECT_EQ (text.getAttribute (1).font.getTypefacePtr()->getStyle(), "Bold");
    EXPECT_FLOAT_EQ (text.getAttribute (0).font.getHeight(),
                     lookAndFeel->getRegularFont().withPointHeight (11.0f).getHeight());
    EXPECT_EQ (text.getAttribute (0).colour, oq::Palette::accent);
}

TEST_F (MessageComponentTest, narrowerWidthsWrapIntoMoreLinesAndIndentingNarrowsNothing)
{
    oq::MessageComponent message (longText, false);
    message.sendLookAndFeelChange();

    layOut (message, 600);
    const auto wide = message.getIntrinsicHeight();
    layOut (message, 200);
    const auto narrow = message.getIntrinsicHeight();
    EXPECT_GT (narrow, wide);
    EXPECT_GT (wide, 16);

    message.setIndented (true);
    layOut (message, 200);
    EXPECT_EQ (message.getIntrinsicHeight(), narrow) << "the text width is the component's width less 44 either way";

    const auto image = oqtest::snapshotOver (message, oq::Palette::panel);
    oqtest::saveScreenshot (image, "message-indented");
    const auto inked = oqtest::boundsOfPixelsOtherThan (image, oq::Palette::panel);
    // The text is 200 - 44 = 156 wide, so starting at 36 it ends at 192 and keeps 8 pixels free on
    // the right.
    EXPECT_GE (inked.getX(), 36);
    EXPECT_GE (inked.getY(), 10);
}

TEST_F (MessageComponentTest, aParentColoursTheTextAndAlphaFadesIt)
{
    juce::Component parent;
    oq::MessageComponent message ("WWWW", false);
    parent.addAndMakeVisible (message);
    parent.setColour (oq::OqLookAndFeel::messageTextColourId, juce::Colours::orange);
    // Sets the same text once more because setColour notifies only the parent, and the message has
    // to build its text again to pick up the colour.
    message.setText ("WWWW");
    layOut (message, 200);

    EXPECT_EQ (message.getAttributedText().getAttribute (0).colour, juce::Colours::orange);

    message.setTextAlpha (0.5f);
    // The most opaque pixel lies fully inside a letter, so its alpha is the text's own: half of
    // 255 is about 128. Pixels at the edges would be fainter.
    const auto faded = oqtest::mostOpaquePixel (oqtest::snapshot (message));
    EXPECT_NEAR (faded.getAlpha(), 128, 2);
}

TEST_F (MessageComponentTest, theFirstPressMakesTheTextSelectableForGood)
{
    oq::MessageComponent message ("## Heading\n- **bold** item\n" + longText, false);
    message.sendLookAndFeelChange();
    message.setTextAlpha (0.8f);
    layOut (message, 300);
    // Kept so that the editor's height can be compared with it: the message should hardly change
    // size when pressed.
    const auto paintedHeight = message.getIntrinsicHeight();

    ASSERT_EQ (message.getSelectableEditor(), nullptr);
    press (message);
    auto* editor = message.getSelectableEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (message.isSelectable());
    EXPECT_TRUE (editor->isReadOnly());
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_FALSE (editor->isCaretVisible());
    EXPECT_NEAR (editor->getAlpha(), 0.8f, 0.01f);
    EXPECT_EQ (editor->getText(), "Heading\n" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2")) + "\tbold item\n" + longText);

    // The editor now supplies the height, so the message is laid out again before it is measured.
    layOut (message, 300);
    EXPECT_EQ (message.getIntrinsicHeight(), editor->getTextHeight() + 16);
    EXPECT_NEAR (message.getIntrinsicHeight(), paintedHeight, 12);
    // The width is 300 - 44 = 256. From y = 10 the editor reaches the text height plus 15, one
    // pixel short of the message's own height.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (8, 10, 256, editor->getTextHeight() + 5));

    message.setText ("**new** text");
    EXPECT_EQ (message.getSelectableEditor(), editor) << "refilled, not rebuilt";
    EXPECT_EQ (editor->getText(), "new text");
    layOut (message, 300);
    EXPECT_EQ (message.getIntrinsicHeight(), editor->getTextHeight() + 16);

    message.setTextAlpha (0.3f);
    EXPECT_NEAR (editor->getAlpha(), 0.3f, 0.01f);

    // A second press must not replace the editor, which would lose the user's selection.
    press (message);
    EXPECT_EQ (message.getSelectableEditor(), editor);

    message.sendLookAndFeelChange();
    EXPECT_EQ (editor->getText(), "new text") << "a look-and-feel change refills the editor";
}

TEST_F (MessageComponentTest, linksAndImagesStayText)
{
    oq::MessageComponent message ("[click](https://example.com) ![i](https://example.com/i.png)", false);
    layOut (message, 400);
    press (message);

    // Addresses show in the program's own bracket forms, as ordinary characters.
    EXPECT_EQ (message.getSelectableEditor()->getText(), "[[https://example.com|click]] {{https://example.com/i.png}}");
    EXPECT_EQ (message.getNumChildComponents(), 1) << "only the editor: nothing fetched, nothing clickable";
}
