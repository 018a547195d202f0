/*
 * Exercises a step-by-step tutorial: a dimming layer over an owner component, with a bubble that
 * points at the current step's target and a button that moves on. The fixture registers five steps
 * whose targets are read from a vector when asked for, so a test can move or empty a target before
 * its step is shown. Tests drive the walk through start, button clicks, reposition and stop, then
 * look at the index, the overlay and the bubble. Once a walk has ended, the index is -1 and the
 * overlay is null. Clicks take effect only while messages are pumped.
 */
#include "WindowTestSupport.h"

#include "window/TutorialManager.h"

#include <stdexcept>

namespace
{
    using Rect = juce::Rectangle<int>;

    /** A tutorial over a plain 500 x 500 owner whose step targets the test sets. */
    class TutorialManagerTest : public oqtest::WindowTest
    {
    protected:
        void SetUp() override
        {
            oqtest::WindowTest::SetUp();
            owner.setSize (500, 500);
            owner.setVisible (true);
            // The vector needs an entry for each step before the walk starts, because the lambdas
            // below index it unchecked. They capture the index and not the rectangle, so later
            // changes to targets count.
            targets.assign (5, Rect (100, 300, 60, 20));

            for (size_t i = 0; i < targets.size(); ++i)
                tutorial.addStep ("step " + juce::String ((int) i + 1), [this, i] { return targets[i]; });
        }

        void TearDown() override
        {
            // Ends a walk that a test left running, as the restart test does, before the base
            // class cleans up.
            tutorial.stop();
            oqtest::WindowTest::TearDown();
        }

        // Null both when no overlay exists and when the overlay has no bubble.
        TutorialManager::Bubble* bubble() const
        {
            return tutorial.getOverlay() != nullptr ? tutorial.getOverlay()->getBubble() : nullptr;
        }

        /** The bubble on show; a test without one fails here instead of dereferencing null. */
        TutorialManager::Bubble& shownBubble() const
        {
            auto* shown = bubble();

            // ASSERT macros work only in functions returning void, so this throws and googletest
            // reports the exception as a failure of the test.
            if (shown == nullptr)
                throw std::logic_error ("no bubble is shown");

            return *shown;
        }

        /** Presses "Got it" and waits for the step it leads to. */
        void gotIt()
        {
            auto* shown = bubble();
            ASSERT_NE (shown, nullptr);
            // Worked out before the click, since the click changes the index. From index 3 the
            // wait is for 4; from the last step, index 4, next is 5 and the wait is for -1.
            const auto next = tutorial.getCurrentIndex() + 1;
            shown->getButton().triggerClick();
            ASSERT_TRUE (oqtest::pumpUntil ([this, next] { return tutorial.getCurrentIndex() == (next < 5 ? next : -1); }));
        }

        juce::Component owner;
        // Members are destroyed in reverse order, so the owner, declared first, outlives the
        // tutorial that lays its overlay on it. The targets go before the tutorial, and no step
        // may ask for one by then.
        TutorialManager tutorial { owner };
        std::vector<Rect> targets;
    };
} // namespace

TEST_F (TutorialManagerTest, repositioningBeforeTheFirstStartIsHarmless)
{
    owner.setSize (400, 400);
    tutorial.reposition();
    EXPECT_EQ (tutorial.getOverlay(), nullptr);
    EXPECT_FALSE (tutorial.isRunning());
}

TEST_F (TutorialManagerTest, startCoversTheOwnerWithADimmingLayerThatOnlyTheBubbleTakesClicksIn)
{
    tutorial.start();
    auto* overlay = tutorial.getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &owner);
    EXPECT_EQ (overlay->getBounds(), owner.getLocalBounds());
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (tutorial.getCurrentIndex(), 0);
    ASSERT_NE (bubble(), nullptr);
    EXPECT_EQ (shownBubble().getText(), "step 1");

    // The bubble's bounds are in the overlay's coordinates, which is what hitTest expects. The
    // point (5, 490) lies well clear of the bubble, which spans x 100 to 360 and y 210 to 300.
    const auto inside = shownBubble().getBounds().getCentre();
    EXPECT_TRUE (overlay->hitTest (inside.x, inside.y));
    EXPECT_FALSE (overlay->hitTest (5, 490));
    EXPECT_EQ (owner.getComponentAt (5, 490), &owner) << "clicks outside the bubble reach the controls below";

    const auto pixels = oqtest::snapshotOver (*overlay, juce::Colours::white);
    // Black at 15 percent over white leaves about 217 of 255 in each channel; rounding is why the
    // colours are compared with a tolerance.
    OQ_EXPECT_COLOUR_NEAR (pixels.getPixelAt (5, 490), juce::Colours::white.overlaidWith (juce::Colours::black.withAlpha (0.15f)));

    tutorial.start();
    EXPECT_EQ (tutorial.getOverlay(), overlay) << "a running tutorial does not start again";
}

TEST_F (TutorialManagerTest, theBubbleSitsAboveItsTargetWithinTheOwnerOrBelowATargetAtTheTop)
{
    struct Case
    {
        Rect target;
        juce::Point<int> bubble;
    };

    // The bubble is 260 x 90 and normally ends at the target's top: 300 - 90 = 210. For a target
    // at y 8 that would be negative, so it goes 8 below the target's bottom: 24 + 8 = 32. Its x
    // follows the target's left edge, limited to 0 and 500 - 260 = 240.
    for (const auto& c : { Case { { 100, 300, 60, 20 }, { 100, 210 } },  // above
                           Case { { 16, 8, 16, 16 }, { 16, 32 } },       // a title-bar button: 8 below it
                           Case { { 444, 8, 16, 16 }, { 240, 32 } },     // at the right edge: clamped
                           Case { { -80, 400, 200, 30 }, { 0, 310 } } }) // left of the owner: clamped
    {
        targets[0] = c.target;
        tutorial.start();
        ASSERT_NE (bubble(), nullptr);
        EXPECT_EQ (shownBubble().getBounds(), Rect (c.bubble.x, c.bubble.y, 260, 90)) << c.target.toString();

        // The arrow reaches for the target's centre, in the bubble's coordinates.
        const auto centre = juce::Point<int> (c.target.getX() + c.target.getWidth() / 2, c.target.getY() + c.target.getHeight() / 2);
        // In the first case the centre is (130, 310) and the bubble is at (100, 210), so the tip
        // is (30, 100), below the bubble's height of 90. For a target above the bubble the tip's y
        // is negative: the second case gives (8, -16).
        EXPECT_EQ (shownBubble().getArrowTip(), (centre - c.bubble).toFloat()) << c.target.toString();
        tutorial.stop();
    }
}

TEST_F (TutorialManagerTest, theBubbleLaysOutItsTextAndButtonInsideA22PixelMargin)
{
    TutorialManager::Bubble shown ("Send it to O.Q.", {});
    EXPECT_EQ (shown.getBounds(), Rect (0, 0, 260, 90));
    // The button ends at 178 + 60 = 238 and 48 + 20 = 68, which is 22 short of the 260 x 90 bubble
    // on both sides. The text area ends at y 22 + 26 = 48, where the button begins.
    EXPECT_EQ (shown.getButton().getBounds(), Rect (178, 48, 60, 20));
    EXPECT_EQ (shown.getButton().getButtonText(), "Got it");
    EXPECT_EQ (shown.getTextArea(), Rect (22, 22, 216, 26));

    // A dark body with a light outline and a notch toward the tip.
    shown.setArrowTip ({ 130.0f, 120.0f });
    const auto image = oqtest::snapshot (shown);
    EXPECT_GT (image.getPixelAt (30, 40).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (30, 40).getBrightness(), 0.15f);
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0) << "outside the body";
    EXPECT_GT (image.getPixelAt (130, 84).getAlpha(), 100) << "the notch reaches toward the tip below";
    EXPECT_EQ (image.getPixelAt (40, 84).getAlpha(), 0) << "no notch elsewhere on the bottom edge";
    oqtest::saveScreenshot (image, "tutorial-bubble");
}

TEST_F (TutorialManagerTest, eachGotItShowsTheNextStepAndTheLastEndsTheWalk)
{
    tutorial.start();

    for (int step = 0; step < 5; ++step)
    {
        ASSERT_EQ (tutorial.getCurrentIndex(), step);
        ASSERT_NE (bubble(), nullptr);
        EXPECT_EQ (shownBubble().getText(), "step " + juce::String (step + 1));
        gotIt();
    }

    EXPECT_FALSE (tutorial.isRunning());
    EXPECT_EQ (tutorial.getOverlay(), nullptr);
    EXPECT_EQ (owner.getNumChildComponents(), 0);

    tutorial.start();
    EXPECT_EQ (tutorial.getCurrentIndex(), 0) << "a finished walk can start again";
}

TEST_F (TutorialManagerTest, aStepWithAnEmptyTargetKeepsThePreviousBubbleWhichMovesOnFromTheNewStep)
{
    // A width of zero is enough to make the rectangle empty, whatever its height.
    targets[1] = Rect (100, 100, 0, 20);
    targets[2] = Rect (200, 200, 40, 20);
    tutorial.start();
    auto* first = bubble();
    gotIt();

    EXPECT_EQ (tutorial.getCurrentIndex(), 1);
    // Compares pointers: the first bubble itself stays, with its old text, while the index has
    // already moved on. Its button must then lead from index 1 to 2 and not repeat step 2.
    EXPECT_EQ (bubble(), first);
    EXPECT_EQ (shownBubble().getText(), "step 1");

    gotIt();
    EXPECT_EQ (tutorial.getCurrentIndex(), 2);
    EXPECT_EQ (shownBubble().getText(), "step 3");
}

TEST_F (TutorialManagerTest, resizingTheOwnerResizesTheDimmingLayerAndLeavesTheBubble)
{
    tutorial.start();
    const auto placed = shownBubble().getBounds();

    owner.setSize (700, 420);
    tutorial.reposition();
    EXPECT_EQ (tutorial.getOverlay()->getBounds(), Rect (0, 0, 700, 420));
    // Only the layer follows the new size; the bubble keeps the place it got when its step was
    // shown.
    EXPECT_EQ (shownBubble().getBounds(), placed);

    tutorial.stop();
    tutorial.reposition();
    EXPECT_EQ (tutorial.getOverlay(), nullptr);
}

TEST_F (TutorialManagerTest, theLayerStaysAboveAPageAddedDuringTheWalk)
{
    tutorial.start();
    // Being local, the page is destroyed before the fixture's owner, and a JUCE component takes
    // itself out of its parent when destroyed.
    juce::Component page;
    owner.addAndMakeVisible (page);
    page.setBounds (owner.getLocalBounds());

    // The last child is drawn in front. A page added later would normally take that place, so the
    // layer has to move back above it.
    EXPECT_EQ (owner.getIndexOfChildComponent (tutorial.getOverlay()), owner.getNumChildComponents() - 1);
    const auto inBubble = shownBubble().getBounds().getCentre();
    auto* hit = owner.getComponentAt (inBubble.x, inBubble.y);
    // getComponentAt returns the deepest component at the point, which may be a child of the
    // bubble. The overlay starts at the owner's origin, so the bubble's coordinates hold for the
    // owner too.
    EXPECT_TRUE (hit == bubble() || shownBubble().isParentOf (hit)) << "the bubble still takes its clicks";
}
