/*
 * Draws the small icon buttons and the selector dot into images and checks their pixels: where the
 * ink lies, how opaque it is and which colour each state gives. Sizes are set by hand and no mouse
 * is involved; hover and press are passed straight to paintButton. The expected colours come from
 * the palette and from the default icon colour below.
 */
#include "WindowTestSupport.h"

#include "window/AssistantButton.h"
#include "window/Palette.h"
#include "window/SelectorButton.h"

namespace
{
    class AssistantButtonTest : public oqtest::WindowTest
    {
    };

    // The default icon colour is itself translucent: its alpha is 0xb2, or 178 of 255.
    const auto iconColour = juce::Colour (0xb2b0b1b3);
} // namespace

TEST_F (AssistantButtonTest, buttonsCarryTheirNames)
{
    EXPECT_EQ (oq::PostButton (2).getName(), "POST");
    EXPECT_EQ (oq::ExitButton (2).getName(), "EXIT");
    EXPECT_EQ (oq::CopyButton (2).getName(), "COPY");
    EXPECT_EQ (oq::SelectorButton().getName(), "SELECTOR");
}

TEST_F (AssistantButtonTest, iconsFitInsideTheInsetAreaCentred)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::Button> button;
    };

    Case cases[] = { { "post", std::make_unique<oq::PostButton> (2) },
                     { "exit", std::make_unique<oq::ExitButton> (2) },
                     { "copy", std::make_unique<oq::CopyButton> (2) } };

    for (auto& c : cases)
    {
        c.button->setBounds (0, 0, 24, 24);
        const auto image = oqtest::snapshot (*c.button);
        oqtest::saveScreenshot (image, juce::String ("button-") + c.name);
        const auto inked = oqtest::boundsOfPixelsOtherThan (image, juce::Colours::transparentBlack);

        // Strokes spread by half their thickness over the 20 x 20 area.
        const auto slack = juce::String (c.name) == "post" ? 0 : 1;
        // An inset of 2 on each side of 24 leaves 20 x 20 from (2, 2). With a slack of 1 the
        // permitted area is 22 x 22 from (1, 1).
        EXPECT_TRUE (juce::Rectangle<int> (2 - slack, 2 - slack, 20 + 2 * slack, 20 + 2 * slack).contains (inked))
            << c.name << ": " << inked.toString();
        EXPECT_NEAR (inked.getCentreY(), 12, 1) << c.name;
        EXPECT_LE (oqtest::mostOpaquePixel (image).getAlpha(), iconColour.getAlpha()) << c.name;
        // Antialiasing can leave thin strokes fainter than the full 178, so the lower bound only
        // shows that the icon is clearly visible.
        EXPECT_GT (oqtest::mostOpaquePixel (image).getAlpha(), 100) << c.name;
    }
}

TEST_F (AssistantButtonTest, postArrowIsFittedIntoTwentyByTwentyKeepingItsProportions)
{
    oq::PostButton button (2);
    button.setBounds (0, 0, 24, 24);
    const auto inked = oqtest::boundsOfPixelsOtherThan (oqtest::snapshot (button), juce::Colours::transparentBlack);

    EXPECT_GE (inked.getY(), 2);
    EXPECT_LE (inked.getBottom(), 22);
    // The height has to nearly fill the 20 px, so a shape that is merely small enough to fit would
    // fail.
    EXPECT_GE (inked.getHeight(), 18);
    EXPECT_LT (inked.getWidth(), inked.getHeight()) << "narrower than tall, as the triangle";
    EXPECT_NEAR (inked.getCentreX(), 12, 1);
}

TEST_F (AssistantButtonTest, colourFollowsHoverAndPressAndDisabledIsHalfAlphaWhateverTheHover)
{
    oq::PostButton button (2);
    button.setBounds (0, 0, 24, 24);

    // The image starts out transparent, so the pixel holds the icon's own colour and alpha, not a
    // blend with a background.
    const auto drawn = [&] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image.getPixelAt (9, 12); // inside the arrow
    };

    OQ_EXPECT_COLOUR_NEAR (drawn (false, false), iconColour);
    OQ_EXPECT_COLOUR_NEAR (drawn (true, false), oq::Palette::accent);
    OQ_EXPECT_COLOUR_NEAR (drawn (false, true), oq::Palette::accent);

    button.setEnabled (false);
    // withAlpha replaces the alpha instead of scaling it: the result is about 128, not half of
    // 178. Hover and press are set together to show that neither brings the accent back.
    for (auto hover : { false, true })
        OQ_EXPECT_COLOUR_NEAR (drawn (hover, hover), iconColour.withAlpha (0.5f));
}

TEST_F (AssistantButtonTest, aParentDecidesTheIconColour)
{
    // The button is given no colour itself, so red can only come from looking the colour up
    // through its parent. The parent is declared first and so outlives the button.
    juce::Component parent;
    parent.setColour (oq::OqLookAndFeel::iconColourId, juce::Colours::red);
    oq::ExitButton button (2);
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 16, 16);

    EXPECT_EQ (oqtest::mostOpaquePixel (oqtest::snapshot (button)).getRed(), 255);
    EXPECT_EQ (oqtest::mostOpaquePixel (oqtest::snapshot (button)).getGreen(), 0);
}

TEST_F (AssistantButtonTest, selectorDrawsADotByState)
{
    oq::SelectorButton selector;
    selector.setBounds (0, 0, 20, 20);
    const auto background = oq::Palette::surface;

    struct Case
    {
        int state;
        juce::Colour dot;
    };

    // State 2 is the accent at 0x59 of 255, about 35 %, over the background. State 7 stands for an
    // unknown state and draws no dot.
    const Case cases[] = { { 1, oq::Palette::accent }, { 2, background.interpolatedWith (oq::Palette::accent, 0x59 / 255.0f) },
                           { 0, juce::Colours::black }, { 7, background } };

    for (const auto& c : cases)
    {
        selector.setState (c.state);
        // The state is kept as given, even when nothing is drawn for it.
        EXPECT_EQ (selector.getState(), c.state);
        const auto image = oqtest::snapshot (selector);
        oqtest::saveScreenshot (image, "selector-" + juce::String (c.state));

        EXPECT_EQ (image.getPixelAt (0, 0), background) << c.state;
        const auto centre = image.getPixelAt (10, 10);
        // The tolerance of 2 allows for rounding when the translucent dot is blended.
        EXPECT_NEAR (centre.getRed(), c.dot.getRed(), 2) << c.state;
        EXPECT_NEAR (centre.getGreen(), c.dot.getGreen(), 2) << c.state;

        if (c.state == 1)
        {
            const auto dot = oqtest::boundsOfPixelsOtherThan (image, background);
            // 6 px centred in 20 leaves 7 on each side, so the dot covers 7 to 13 and its centre
            // is 10.
            EXPECT_EQ (dot.getWidth(), 6) << dot.toString();
            EXPECT_EQ (dot.getHeight(), 6);
            EXPECT_EQ (dot.getCentre(), juce::Point<int> (10, 10));
        }
    }

    // State 1 has the full accent dot when enabled, so its absence here is due to disabling alone.
    selector.setState (1);
    selector.setEnabled (false);
    EXPECT_EQ (oqtest::countPixelsOtherThan (oqtest::snapshot (selector), background), 0) << "only the background";
}
