/*
 * Renders a 300 by 200 viewport onto magenta and compares single pixels, so that anything it
 * leaves unpainted shows as magenta. The fixture gives it white content three times its height,
 * against which the dark panel fades stand out. Two tests take that content away to see the
 * background and the tree animation, and compare snapshots taken before and after a change.
 */
#include "WindowTestSupport.h"

#include "window/Palette.h"
#include "window/Viewport.h"

namespace
{
    class ViewportTest : public oqtest::WindowTest
    {
    protected:
        void SetUp() override
        {
            // Has to come first: it starts the GUI layer and installs the default look-and-feel.
            oqtest::WindowTest::SetUp();
            content.setSize (300, 600);
            // False leaves ownership with the fixture, so a later setViewedComponent (nullptr)
            // does not delete the member.
            viewport.setViewedComponent (&content, false);
            viewport.setScrollBarsShown (false, false);
            viewport.setBounds (0, 0, 300, 200);
        }

        // Content that paints itself white, to show the fades over it.
        struct White : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
        };

        // Declared before the viewport and so destroyed after it, which keeps the viewport's
        // pointer to it valid.
        White content;
        oq::Viewport viewport;
    };
} // namespace

TEST_F (ViewportTest, paintsThePanelBehindTheContentAndFadesItAtBothEdges)
{
    const auto image = oqtest::snapshotOver (viewport, juce::Colours::magenta);
    oqtest::saveScreenshot (image, "viewport");

    EXPECT_EQ (image.getPixelAt (150, 3), oq::Palette::panel) << "the top strip";
    EXPECT_EQ (image.getPixelAt (150, 8), oq::Palette::panelHighlight) << "the rounded top edge";
    EXPECT_EQ (image.getPixelAt (6, 6), oq::Palette::panel) << "outside the rounded corner";
    EXPECT_EQ (image.getPixelAt (150, 11), oq::Palette::panelHighlight) << "the panel top, above the fade";
    EXPECT_GT (image.getPixelAt (150, 31).getRed(), 200) << "the top fade ends over the content";
    EXPECT_EQ (image.getPixelAt (150, 100), juce::Colours::white) << "the content in the middle";

    for (int y = 194; y < 200; ++y)
        EXPECT_EQ (image.getPixelAt (150, y), oq::Palette::panel) << "the last 6 rows are solid, y " << y;

    // Row 184 lies within the bottom fade, so its red must fall strictly between the panel's and
    // white's 255.
    const auto midFade = image.getPixelAt (150, 184);
    EXPECT_GT (midFade.getRed(), oq::Palette::panel.getRed());
    EXPECT_LT (midFade.getRed(), 255);
}

TEST_F (ViewportTest, backgroundIsAGradientFromTheTopColourToTheBottomColour)
{
    viewport.setViewedComponent (nullptr);
    const auto image = oqtest::snapshotOver (viewport, juce::Colours::magenta);

    EXPECT_EQ (image.getPixelAt (3, 100), oq::Palette::panel) << "outside the panel";
    const auto nearTop = image.getPixelAt (150, 40);
    EXPECT_NE (nearTop, oq::Palette::panel);
    // Half of 200 is row 100, so at row 120 the gradient has already reached its bottom colour.
    EXPECT_EQ (image.getPixelAt (150, 120), oq::Palette::panel) << "below half the height";

    viewport.setColour (oq::OqLookAndFeel::viewportTopColourId, juce::Colours::red);
    const auto recoloured = oqtest::snapshotOver (viewport, juce::Colours::magenta);
    EXPECT_GT (recoloured.getPixelAt (150, 40).getRed(), 100) << "the cached gradient follows a colour change";
}

TEST_F (ViewportTest, drawsTheTreeBehindTheContentOnlyWhileItRuns)
{
    viewport.setViewedComponent (nullptr);
    EXPECT_FALSE (viewport.treeAnimation.isVisible());
    EXPECT_EQ (viewport.treeAnimation.getBounds(), viewport.getLocalBounds());

    const auto idle = oqtest::snapshotOver (viewport, juce::Colours::magenta);
    viewport.treeAnimation.setRunning (true);
    const auto running = oqtest::snapshotOver (viewport, juce::Colours::magenta);
    oqtest::saveScreenshot (running, "viewport-tree");

    const auto root = viewport.treeAnimation.getNodes()[0];
    // Node heights count up from the bottom edge while image rows count down: a root at y 30 would
    // be drawn at row 170.
    const auto rootY = 200 - (int) root.y;
    EXPECT_NE (running.getPixelAt (150, rootY), idle.getPixelAt (150, rootY));
    EXPECT_EQ (running.getPixelAt (150, rootY), juce::Colours::black);

    viewport.treeAnimation.setRunning (false);
    const auto stopped = oqtest::snapshotOver (viewport, juce::Colours::magenta);
    EXPECT_EQ (stopped.getPixelAt (150, rootY), idle.getPixelAt (150, rootY));
}
