/*
 * Checks the look-and-feel by calling its drawing and layout methods directly and comparing single
 * pixels, bounds and fonts with expected values. Most drawing goes into transparent ARGB images,
 * so alpha alone shows what was painted and how strongly. The fixture's lookAndFeel serves all the
 * tests; one of them destroys and rebuilds it to follow the life of the shared fonts, and another
 * opens a real window because keyboard focus can't be had without one.
 */
#include "WindowTestSupport.h"

#include "window/AssistantButton.h"
#include "window/Palette.h"

namespace
{
    class OqLookAndFeelTest : public oqtest::WindowTest
    {
    };

    // The label's glyphs, measured as the columns that hold text-coloured pixels.
    int inkedColumns (const juce::Image& image)
    {
        int columns = 0;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            for (int y = 0; y < image.getHeight(); ++y)
            {
                // Any alpha above zero counts, so the faint antialiased edge of a glyph makes its
                // column inked.
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    ++columns;
                    // One inked pixel settles the column; going on would count it once for each
                    // such pixel.
                    break;
                }
            }
        }

        return columns;
    }

    // A window to hand to the title bar methods. The last constructor argument keeps it off the
    // desktop, black becomes its own background colour, and the close handler is overridden
    // because JUCE's default one asserts.
    struct TestWindow : juce::DocumentWindow
    {
        TestWindow() : juce::DocumentWindow ("", juce::Colours::black, juce::DocumentWindow::closeButton, false) {}
        void closeButtonPressed() override {}
    };
} // namespace

TEST_F (OqLookAndFeelTest, windowsShareOneSetOfFontsWhichLoadAgainAfterTheLastGoes)
{
    auto second = std::make_unique<oq::OqLookAndFeel>();
    // Equal addresses, not just equal fonts: both look-and-feels refer to the same object.
    EXPECT_EQ (&lookAndFeel->getRegularFont(), &second->getRegularFont());

    // Held weakly, so the test doesn't keep the resources alive itself; the shared_ptr from
    // getInstance is gone at the end of the statement.
    const std::weak_ptr<oq::OqLookAndFeel::SharedResources> first = oq::OqLookAndFeel::SharedResources::getInstance();
    ASSERT_FALSE (first.expired());
    EXPECT_EQ (&first.lock()->fonts[0], &lookAndFeel->getRegularFont());

    second.reset();
    EXPECT_FALSE (first.expired()) << "the other window keeps the fonts";
    EXPECT_EQ (lookAndFeel->getRegularFont().getTypefaceName(), "Liberation Mono");

    // JUCE must stop using the look-and-feel as its default before it is deleted.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    EXPECT_TRUE (first.expired()) << "released with the last look-and-feel";

    // Also puts back what the fixture had set up, both the object and JUCE's default.
    lookAndFeel = std::make_unique<oq::OqLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    // A weak_ptr doesn't revive, so staying expired while fonts are available again shows that a
    // new set was made.
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (lookAndFeel->getRegularFont().getTypefacePtr()->getName(), "Liberation Mono") << "loaded again";
}

TEST_F (OqLookAndFeelTest, fontsComeFromTheEmbeddedLiberationMonoFiles)
{
    // The reference outlives the temporary shared_ptr because the fixture's look-and-feel holds
    // the same resources.
    const auto& fonts = oq::OqLookAndFeel::SharedResources::getInstance()->fonts;
    // In the order of the fonts array: index 0 is regular and index 1 is bold, which the getters
    // rely on.
    const char* styles[] = { "Regular", "Bold", "Italic", "Bold Italic" };

    for (size_t i = 0; i < fonts.size(); ++i)
    {
        auto typeface = fonts[i].getTypefacePtr();
        // Fatal, because the next checks dereference the typeface.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Liberation Mono");
        EXPECT_EQ (typeface->getStyle(), styles[i]);
    }

    EXPECT_EQ (&lookAndFeel->getBoldFont(), &fonts[1]);

    // A monospaced face: every glyph advances by the same width.
    const auto font = lookAndFeel->getRegularFont().withHeight (12.0f);
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("iiii"), font.getStringWidthFloat ("WWWW"));
}

TEST_F (OqLookAndFeelTest, labelAndButtonFontsHaveTheirHeights)
{
    juce::Label label;
    // The label asks for 40, yet the look-and-feel answers 12: the label's own font height is
    // ignored.
    label.setFont (juce::Font (40.0f));
    juce::TextButton button;

    const auto labelFont = lookAndFeel->getLabelFont (label);
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 12.0f);
    EXPECT_EQ (labelFont.getTypefaceName(), "Liberation Mono");
    // 18 is 0.6 of the button's height of 30, and lies above the 16 at which JUCE's stock version
    // 4 look-and-feel stops.
    EXPECT_FLOAT_EQ (lookAndFeel->getTextButtonFont (button, 30).getHeight(), 18.0f);
    EXPECT_EQ (juce::Font::getDefaultSansSerifFontName(), "<Sans-Serif>");
    // A font that names no typeface still resolves to the system's sans serif face, so Liberation
    // Mono is used where it is asked for and doesn't replace JUCE's default.
    EXPECT_EQ (lookAndFeel->getTypefaceForFont (juce::Font (12.0f))->getName(), "DejaVu Sans");
}

TEST_F (OqLookAndFeelTest, aDisabledLabelDrawsAtHalfAlpha)
{
    juce::Label label ("label", "WWWW");
    label.setBounds (0, 0, 80, 20);

    // The label's background is transparent, so alpha comes from the glyphs. Their edges are
    // antialiased, and the most opaque pixel is one that a stroke covers in full.
    const auto enabled = oqtest::mostOpaquePixel (oqtest::snapshot (label));
    label.setEnabled (false);
    const auto disabledImage = oqtest::snapshot (label);
    const auto disabled = oqtest::mostOpaquePixel (disabledImage);
    oqtest::saveScreenshot (disabledImage, "label-disabled");

    EXPECT_EQ (enabled.getAlpha(), 255);
    // Half of 255 is 127.5; the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR (disabled.getAlpha(), 128, 1);
}

TEST_F (OqLookAndFeelTest, aLabelBeingEditedDrawsNoText)
{
    juce::Component parent;
    parent.setBounds (0, 0, 100, 20);
    juce::Label label ("label", "WWWW");
    label.setEditable (true);
    label.setBounds (0, 0, 100, 20);
    parent.addAndMakeVisible (label);

    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    // Calls the drawing method on a blank image instead of taking a snapshot, which would also
    // paint the editor and its copy of the text.
    lookAndFeel->drawLabel (g, label);

    EXPECT_EQ (oqtest::countPixelsOtherThan (image, juce::Colours::transparentBlack), 0);
    // Closes the editor and discards its contents before the label goes out of scope.
    label.hideEditor (true);
}

TEST_F (OqLookAndFeelTest, aLongLabelIsCutNotSqueezedOrWrapped)
{
    const juce::String text ("0123456789012345678901234567890123456789");
    juce::Label wide ("wide", text), narrow ("narrow", text);
    wide.setBounds (0, 0, 600, 40);
    narrow.setBounds (0, 0, 100, 40);

    const auto wideImage = oqtest::snapshot (wide);
    const auto narrowImage = oqtest::snapshot (narrow);
    oqtest::saveScreenshot (narrowImage, "label-cut");

    // The same glyphs at the same places, cut off at the label's edge, on one line.
    const juce::Rectangle<int> common (0, 0, 90, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 90; ++x)
            ASSERT_EQ (wideImage.getPixelAt (x, y), narrowImage.getPixelAt (x, y)) << x << ", " << y;

    const auto inked = oqtest::boundsOfPixelsOtherThan (narrowImage, juce::Colours::transparentBlack);
    // The text is 12 px high, so a second line would take the inked height well past 14.
    EXPECT_LE (inked.getHeight(), 14) << "a single line";
    // The ink has to reach close to the right edge. Gaps between the glyphs leave some columns
    // empty, so the limit is 80 of the 100.
    EXPECT_GT (inkedColumns (narrowImage), 80);
}

TEST_F (OqLookAndFeelTest, buttonFillFollowsFocusPressAndEnablement)
{
    juce::Component parent;
    parent.setBounds (0, 0, 100, 40);
    juce::TextButton button ("B");
    button.setBounds (0, 0, 100, 40);
    parent.addAndMakeVisible (button);
    // Its HSB saturation is (160 - 64) / 160 = 0.6, so the factor 0.9 gives 0.54 and 1.3 gives
    // 0.78, both short of the limit of 1.
    const auto base = juce::Colour (0xff4060a0);

    // Highlight and press are passed in as arguments, so no mouse is needed. Focus and enablement
    // are read from the button itself, which is why the later cases change the button and call the
    // same lambda again.
    const auto drawnWith = [&] (juce::Colour fill, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        juce::Graphics g (image);
        lookAndFeel->drawButtonBackground (g, button, fill, highlighted, down);
        return image;
    };
    const auto fillOf = [&] (bool highlighted, bool down) { return drawnWith (base, highlighted, down); };

    const auto plain = fillOf (false, false);
    OQ_EXPECT_COLOUR_NEAR (plain.getPixelAt (50, 20), base.withMultipliedSaturation (0.9f));

    // Square corners; a 1 px outline in buttonOnColourId, half a pixel in, over two rows.
    const auto outline = drawnWith (juce::Colours::transparentBlack, false, false);
    // The line runs from 0.5 to 1.5, covering half of row 0 and half of row 1, hence alpha 0.5 in
    // each. The corner pixel is half covered in both directions, 0.5 x 0.5 = 0.25. A rounded
    // corner would cover less.
    OQ_EXPECT_COLOUR_NEAR (outline.getPixelAt (50, 0), oq::Palette::accent.withAlpha (0.5f));
    OQ_EXPECT_COLOUR_NEAR (outline.getPixelAt (50, 1), oq::Palette::accent.withAlpha (0.5f));
    OQ_EXPECT_COLOUR_NEAR (outline.getPixelAt (0, 0), oq::Palette::accent.withAlpha (0.25f));
    EXPECT_EQ (outline.getPixelAt (50, 20).getAlpha(), 0);

    // Both states start from the desaturated fill; a press shifts it by 0.2 towards contrast, a
    // highlight by 0.05.
    OQ_EXPECT_COLOUR_NEAR (fillOf (false, true).getPixelAt (50, 20), base.withMultipliedSaturation (0.9f).contrasting (0.2f));
    OQ_EXPECT_COLOUR_NEAR (fillOf (true, false).getPixelAt (50, 20), base.withMultipliedSaturation (0.9f).contrasting (0.05f));

    const oqtest::IgnoreXlibAllocations ignoreXlib;
    button.setWantsKeyboardFocus (true);
    button.setMouseClickGrabsKeyboardFocus (true);
    // JUCE gives keyboard focus to components inside a native window, so the parent has to be on
    // the desktop for this case.
    parent.addToDesktop (0);
    parent.setVisible (true);
    parent.toFront (true);
    ASSERT_TRUE (oqtest::pumpUntil ([&]
    {
        // Asked for again on each round of the wait, since the window manager activates the window
        // at a time of its own and an earlier request may have had no effect.
        button.grabKeyboardFocus();
        return button.hasKeyboardFocus (true);
    }, 5000)) << "the window manager gives the window the focus";

    // With focus the fill becomes more saturated than the base colour, in place of the 0.9 used
    // without it.
    OQ_EXPECT_COLOUR_NEAR (fillOf (false, false).getPixelAt (50, 20), base.withMultipliedSaturation (1.3f));

    // Leaving the desktop takes the focus away, so the disabled button is compared with the
    // unfocused factor 0.9.
    parent.removeFromDesktop();
    button.setEnabled (false);
    const auto disabled = fillOf (false, false);
    // Disabling halves alpha for the outline as well as the fill: its half-covered row falls from
    // 0.5 to 0.25.
    OQ_EXPECT_COLOUR_NEAR (disabled.getPixelAt (50, 20), base.withMultipliedSaturation (0.9f).withMultipliedAlpha (0.5f));
    OQ_EXPECT_COLOUR_NEAR (drawnWith (juce::Colours::transparentBlack, false, false).getPixelAt (50, 0),
                           oq::Palette::accent.withAlpha (0.25f));
}

TEST_F (OqLookAndFeelTest, scrollBarThumbIsABandAcrossTheFullWidth)
{
    juce::ScrollBar bar (true);
    bar.setBounds (0, 0, 10, 100);
    juce::Image image (juce::Image::ARGB, 10, 100, true);
    juce::Graphics g (image);
    // The thumb starts at 30 and is 20 long, so it fills rows 30 to 49; rows 10 and 50 must show
    // bare track.
    lookAndFeel->drawScrollbar (g, bar, 0, 0, 10, 100, true, 30, 20, false, false);

    EXPECT_EQ (image.getPixelAt (5, 10), oq::Palette::background);
    // The thumb is the text colour at three quarters over the track: red, for example, goes from
    // 21 towards 228 and lands near 176. Columns 0 and 9 are the bar's outermost, so there is no
    // margin beside the thumb.
    EXPECT_EQ (image.getPixelAt (0, 35), oq::Palette::background.interpolatedWith (oq::Palette::text, 0.75f));
    EXPECT_EQ (image.getPixelAt (9, 49), image.getPixelAt (0, 35));
    EXPECT_EQ (image.getPixelAt (5, 50), oq::Palette::background);
}

TEST_F (OqLookAndFeelTest, tooltipsOpenAwayFromTheNearestScreenEdge)
{
    // The centre is at (500, 400). Each axis is decided by itself: left of it the tip opens 24 to
    // the right of the mouse, beyond it 12 to the left; above it 6 down, below it 6 up.
    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    const auto tip = lookAndFeel->getTooltipBounds ("tip", { 100, 100 }, screen);
    const auto w = tip.getWidth(), h = tip.getHeight();

    // 14 and 6 are what the tip adds around its text, so larger values mean that text was laid
    // out.
    EXPECT_GT (w, 14);
    EXPECT_GT (h, 6);
    EXPECT_EQ (tip.getPosition(), juce::Point<int> (124, 106)) << "top-left: 24 right and 6 down";
    EXPECT_EQ (lookAndFeel->getTooltipBounds ("tip", { 900, 700 }, screen).getPosition(),
               juce::Point<int> (900 - 12 - w, 700 - 6 - h)) << "bottom-right: up and to the left";
    // Right half but top half: x goes left while y still goes down to 106.
    EXPECT_EQ (lookAndFeel->getTooltipBounds ("tip", { 900, 100 }, screen).getPosition(),
               juce::Point<int> (900 - 12 - w, 106));
    EXPECT_EQ (lookAndFeel->getTooltipBounds ("tip", { 500, 400 }, screen).getPosition(),
               juce::Point<int> (524, 406)) << "the centre itself counts as top-left";
    EXPECT_EQ (lookAndFeel->getTooltipBounds ("tip", { 995, 10 }, { 0, 0, 1000, 800 }).getX(), 995 - 12 - w);
    EXPECT_EQ (lookAndFeel->getTooltipBounds ("tip", { 2, 795 }, { 0, 0, 1000, 800 }).getBottom(), 795 - 6);

    const auto wide = lookAndFeel->getTooltipBounds (juce::String::repeatedString ("word ", 200), { 0, 0 }, screen);
    // 400 for the text and 14 around it make 414.
    EXPECT_LE (wide.getWidth(), 414) << "laid out at most 400 wide";
    // The tip may not fit a 60 x 30 screen; then it is enough that it starts no further left than
    // the screen does.
    EXPECT_TRUE (screen.contains (lookAndFeel->getTooltipBounds ("tip", { 1, 1 }, { 0, 0, 60, 30 }))
                 || lookAndFeel->getTooltipBounds ("tip", { 1, 1 }, { 0, 0, 60, 30 }).getX() >= 0);
}

TEST_F (OqLookAndFeelTest, tooltipDrawsItsOutlineAndText)
{
    juce::Image image (juce::Image::ARGB, 80, 20, true);
    juce::Graphics g (image);
    lookAndFeel->drawTooltip (g, "tip", 80, 20);
    oqtest::saveScreenshot (image, "tooltip");

    EXPECT_EQ (image.getPixelAt (0, 10), oq::Palette::mutedText);
    EXPECT_EQ (image.getPixelAt (5, 10), oq::Palette::background);
    // Cutting 2 px from each side, 80 x 20 down to 76 x 16, leaves the outline out, so what
    // differs from the background is text.
    EXPECT_GT (oqtest::countPixelsOtherThan (image.getClippedImage ({ 2, 2, 76, 16 }), oq::Palette::background), 10);
}

TEST_F (OqLookAndFeelTest, titleBarButtonsSitAtTheirPlacesAndAbsentOnesAreSkipped)
{
    TestWindow window;
    juce::TextButton minimise, maximise, close;

    lookAndFeel->positionDocumentWindowButtons (window, 10, 5, 400, 32, &minimise, &maximise, &close, false);
    // The bar starts at (10, 5) and is 400 x 32. The 16 px button is centred vertically at 5 + (32
    // - 16) / 2 = 13, and its right edge, 402, lies 8 px inside the bar's right edge at 410.
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (386, 13, 16, 16));
    // A gap of 4 px separates maximise from close: 386 - 16 - 4 = 366. Minimise then follows
    // without a gap, at 366 - 16 = 350.
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (366, 13, 16, 16));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (350, 13, 16, 16));

    // With the buttons on the left, close starts 4 px into the bar at 14, and minimise moves up to
    // 30, the place right after it, because the missing button takes no space.
    lookAndFeel->positionDocumentWindowButtons (window, 10, 5, 400, 32, &minimise, nullptr, &close, true);
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (14, 13, 16, 16));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (30, 13, 16, 16));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (366, 13, 16, 16)) << "untouched";

    // The caller owns the button that is returned, so it goes straight into a unique_ptr.
    std::unique_ptr<juce::Button> exit (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (dynamic_cast<oq::ExitButton*> (exit.get()), nullptr);
    EXPECT_EQ (exit->getName(), "EXIT");

    std::unique_ptr<juce::Button> other (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    EXPECT_EQ (dynamic_cast<oq::ExitButton*> (other.get()), nullptr);
}

TEST_F (OqLookAndFeelTest, titleBarIsAFlatFill)
{
    TestWindow window;
    // Lets the window look its colours up in the look-and-feel under test.
    window.setLookAndFeel (lookAndFeel.get());
    juce::Image image (juce::Image::ARGB, 200, 32, true);
    juce::Graphics g (image);
    lookAndFeel->drawDocumentWindowTitleBar (window, g, 200, 32, 0, 200, nullptr, false);

    EXPECT_EQ (oqtest::countPixelsOtherThan (image, window.findColour (juce::ResizableWindow::backgroundColourId)), 0);
    // Black was set on the window by its constructor and goes before the look-and-feel's own value
    // for the same id, 0xff2d2e30.
    EXPECT_EQ (image.getPixelAt (100, 16), juce::Colours::black) << "the window's own background colour";
    window.setLookAndFeel (nullptr);
}
