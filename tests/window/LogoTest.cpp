/*
 * Tests the two logos by driving their time by hand and reading back state, path and pixels. Each
 * takes a clock function, here FakeClock::read, so a test moves FakeClock::now and calls
 * timerCallback itself instead of waiting. A logo's first tick only records the time and later
 * ticks add what has passed since, so a test that checks elapsed time ticks once before it
 * advances.
 */
#include "WindowTestSupport.h"

#include "window/AnimatedLogo.h"
#include "window/Palette.h"
#include "window/RotatingLogo.h"

#include <OqResources.h>

namespace
{
    class LogoTest : public oqtest::WindowTest
    {
    protected:
        void SetUp() override
        {
            oqtest::WindowTest::SetUp();
            // The clock is shared static state; without this a test would start at the time the
            // previous one left.
            oqtest::FakeClock::now = 0;
        }

        // Moves the clock before ticking, so that this very tick sees ms as elapsed. The uint32
        // sum may wrap, which the wrap tests rely on.
        template <typename Animated>
        static void advance (Animated& timer, juce::uint32 ms)
        {
            oqtest::FakeClock::now += ms;
            timer.timerCallback();
        }
    };
} // namespace

TEST_F (LogoTest, logoIsOneSetOfFilledShapesWithOpenCounters)
{
    const juce::String svg (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (oq::resources::OQLogo_svg)));
    EXPECT_TRUE (svg.contains ("viewBox=\"0 0 3400 1300\""));
    EXPECT_FALSE (svg.contains ("stroke"));
    EXPECT_FALSE (svg.contains ("<text"));

    oq::AnimatedLogo logo (&oqtest::FakeClock::read);
    // A tenth of the 3400 by 1300 view box, so the points probed below are SVG positions divided
    // by 10.
    logo.setBounds (0, 0, 340, 130);
    const auto& path = logo.getFittedPath();
    ASSERT_FALSE (path.isEmpty());
    EXPECT_TRUE (path.isUsingNonZeroWinding());

    const auto bounds = path.getBounds();
    EXPECT_NEAR (bounds.getWidth() / bounds.getHeight(), 3400.0f / 1300.0f, 0.15f);

    // Outline merged with non-zero winding: the centre of each ring stays open.
    EXPECT_TRUE (path.contains (65.0f - 46.0f, 65.0f));
    EXPECT_FALSE (path.contains (65.0f, 65.0f)) << "the O's counter";
    EXPECT_FALSE (path.contains (215.0f, 65.0f)) << "the Q's counter";

    const auto image = oqtest::snapshotOver (logo, oq::Palette::background);
    oqtest::saveScreenshot (image, "animated-logo");
}

TEST_F (LogoTest, animatedLogoSweepsDuringTheFirstFiveSecondsOfEveryThirtyCountedFromConstruction)
{
    oq::AnimatedLogo logo (&oqtest::FakeClock::read);
    logo.setBounds (0, 0, 340, 130);

    oqtest::FakeClock::now = 1000;
    logo.timerCallback();
    EXPECT_EQ (logo.getPhase(), 0.0f) << "the first tick only records the time";
    EXPECT_TRUE (logo.isSweeping());

    // Time to add, and whether the sweep then runs. The totals are 4900, 5100, 29100, 30100 and
    // 35200 ms: the sweep stops at 5000, starts again at 30000, and 35200 is 5200 into the second
    // round.
    const std::pair<juce::uint32, bool> steps[] = {
        { 4900, true }, { 200, false }, { 24000, false }, { 1000, true }, { 5100, false },
    };
    float expectedMs = 0.0f;

    for (const auto& [ms, sweeping] : steps)
    {
        advance (logo, ms);
        expectedMs += (float) ms;
        EXPECT_NEAR (logo.getPhase(), std::fmod (expectedMs / 30000.0f, 1.0f), 1e-4f) << expectedMs;
        EXPECT_EQ (logo.isSweeping(), sweeping) << expectedMs;
    }
}

TEST_F (LogoTest, animatedLogoCountsTimeAcrossTheMillisecondCounterWrap)
{
    oq::AnimatedLogo logo (&oqtest::FakeClock::read);
    // 1000 ms before the 32-bit counter wraps. The 3000 added still have to count in full: 3000 /
    // 30000 = 0.1.
    oqtest::FakeClock::now = 0xffffffffu - 999u;
    logo.timerCallback();

    advance (logo, 3000); // wraps to 2000
    EXPECT_EQ (oqtest::FakeClock::now, 2000u);
    EXPECT_NEAR (logo.getPhase(), 0.1f, 1e-5f);
}

TEST_F (LogoTest, sweepShowsOnlyWhileThePhaseIsInItsFirstSixth)
{
    oq::AnimatedLogo logo (&oqtest::FakeClock::read);
    logo.setBounds (0, 0, 340, 130);
    // The base colour has no red in it, so the red channel alone tells whether the sweep was
    // drawn.
    logo.setColour (oq::OqLookAndFeel::logoColourId, juce::Colours::green);
    logo.setColour (oq::OqLookAndFeel::logoSecondaryColourId, juce::Colours::red);

    logo.timerCallback();
    // Phase 2500 / 30000 = 0.083, the middle of the sweep. The 5000 added later make 7500, phase
    // 0.25, past the sixth at 0.167.
    advance (logo, 2500);
    const auto sweeping = oqtest::snapshotOver (logo, juce::Colours::black);
    oqtest::saveScreenshot (sweeping, "animated-logo-sweep");

    advance (logo, 5000);
    const auto still = oqtest::snapshotOver (logo, juce::Colours::black);

    const auto reddish = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 60)
                    ++count;
        return count;
    };

    EXPECT_GT (reddish (sweeping), 100);
    EXPECT_EQ (reddish (still), 0);
}

TEST_F (LogoTest, rotatingLogoGeometry)
{
    // The arguments are width, height, angle and phase. The ring's diameter is the size less one
    // stroke, 72.333 - 10.526 = 61.807, so the stroke's outer edge just reaches the size.
    const auto g = oq::RotatingLogo::computeGeometry (100.0f, 100.0f, 0.0f, 0.0f);
    EXPECT_NEAR (g.size, 72.333f, 1e-3f);
    EXPECT_NEAR (g.strokeThickness, 10.526f, 1e-3f);
    EXPECT_NEAR (g.ringDiameter, 61.807f, 1e-3f);
    EXPECT_NEAR (g.dotDiameter, 14.737f, 1e-3f);
    EXPECT_EQ (g.firstCentre, g.secondCentre) << "at phase 0 the rings coincide";

    const auto parted = oq::RotatingLogo::computeGeometry (100.0f, 100.0f, 0.0f, 0.25f);
    // About 15.45, which puts the two centres near y = 65.45 and y = 34.55.
    const auto amplitude = (72.333336f - 61.807018f / 2.0f - 10.526316f) / 2.0f;
    EXPECT_NEAR (parted.firstCentre.y - 50.0f, amplitude, 1e-3f) << "cos(0) along y";
    EXPECT_NEAR (parted.secondCentre.y - 50.0f, -amplitude, 1e-3f);
    EXPECT_NEAR (parted.firstCentre.x, 50.0f, 1e-3f);

    const auto turned = oq::RotatingLogo::computeGeometry (100.0f, 100.0f, juce::MathConstants<float>::halfPi, 0.25f);
    EXPECT_NEAR (turned.firstCentre.x - 50.0f, amplitude, 1e-3f);

    EXPECT_NEAR (oq::RotatingLogo::computeGeometry (50.0f, 200.0f, 0, 0).size, 50.0f, 1e-4f) << "limited by the width";
}

TEST_F (LogoTest, rotatingLogoTicksOnlyWhileVisibleAndResumesWithTheHiddenTimeAdded)
{
    juce::Component parent;
    oq::RotatingLogo spinner (&oqtest::FakeClock::read);
    parent.addChildComponent (spinner);
    EXPECT_FALSE (spinner.isTicking());

    spinner.setVisible (true);
    EXPECT_TRUE (spinner.isTicking());

    spinner.timerCallback();
    // 250 ms is a quarter of a one-second turn, and 250 / 5000 = 0.05 of the phase.
    advance (spinner, 250);
    EXPECT_NEAR (spinner.getAngle(), juce::MathConstants<float>::halfPi, 1e-4f);
    EXPECT_NEAR (spinner.getPhase(), 0.05f, 1e-5f);

    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isTicking());

    // No tick runs while the spinner is hidden, so the next one has to count this second too: 250
    // + 1000 + 250 = 1500 ms, one and a half turns, and phase 1500 / 5000 = 0.3.
    oqtest::FakeClock::now += 1000;
    spinner.setVisible (true);
    advance (spinner, 250);
    EXPECT_NEAR (spinner.getAngle(), juce::MathConstants<float>::pi, 1e-3f) << "1.5 s after the last tick";
    EXPECT_NEAR (spinner.getPhase(), 0.3f, 1e-5f);
}

TEST_F (LogoTest, rotatingLogoCountsTimeAcrossTheMillisecondCounterWrap)
{
    oq::RotatingLogo spinner (&oqtest::FakeClock::read);
    oqtest::FakeClock::now = 0xffffff00u;
    spinner.timerCallback();
    advance (spinner, 0x100 + 500); // now 500 past the wrap
    EXPECT_NEAR (spinner.getPhase(), (256.0f + 500.0f) / 5000.0f, 1e-5f);
}

TEST_F (LogoTest, rotatingLogoDrawsInTheSpinnerColour)
{
    oq::RotatingLogo spinner (&oqtest::FakeClock::read);
    spinner.setBounds (0, 0, 100, 100);
    const auto image = oqtest::snapshotOver (spinner, oq::Palette::background);
    oqtest::saveScreenshot (image, "rotating-logo");

    EXPECT_EQ (image.getPixelAt (50, 50), oq::Palette::accent) << "the centre dot";
    // At this size the ring covers about 25.6 to 36.2 pixels from the centre and the dot reaches
    // 7.4, so y = 20 falls on the ring and y = 35 in the gap.
    EXPECT_EQ (image.getPixelAt (50, 50 - 31 + 1), oq::Palette::accent) << "on the ring";
    EXPECT_EQ (image.getPixelAt (50, 35), oq::Palette::background) << "between dot and ring";
}
