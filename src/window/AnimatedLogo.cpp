/*
 * Draws a logo from embedded SVG data and moves a coloured band across it. The constructor
 * extracts the outline and starts the timer, resized() keeps a scaled copy, and each tick advances
 * a phase that paint() turns into the band's position.
 */
#include "window/AnimatedLogo.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

#include <OqResources.h>

#include <cmath>

namespace oq
{
namespace
{
    constexpr float cycleMs = 30000.0f;
} // namespace

AnimatedLogo::AnimatedLogo (MillisecondClock clockToUse)
    : clock (clockToUse),
      logo (juce::Drawable::createFromImageData (resources::OQLogo_svg, (size_t) resources::OQLogo_svgSize))
{
    if (logo != nullptr)
        outline = logo->getOutlineAsPath();

    startTimerHz (30);
}

void AnimatedLogo::resized()
{
    fittedPath = outline;

    if (! outline.isEmpty())
        fittedPath.applyTransform (outline.getTransformToScaleToFit (getLocalBounds().toFloat(), true,
                                                                     juce::Justification::centred));
}

void AnimatedLogo::timerCallback()
{
    const auto now = clock();

    if (firstTick)
    {
        phase = 0.0f;
        firstTick = false;
    }
    else
    {
        // fmod carries the remainder into the next cycle: 0.999 plus 60 ms (0.002) gives 0.001.
        phase = std::fmod (phase + (float) millisecondsBetween (lastTick, now) / cycleMs, 1.0f);
    }

    lastTick = now;
    repaint();
}

void AnimatedLogo::paint (juce::Graphics& g)
{
    const auto colour = lookUpColour (*this, OqLookAndFeel::logoColourId, true);

    g.setColour (colour);
    g.fillPath (fittedPath);

    if (! isSweeping())
        return;

    const auto w = (float) getWidth();
    // The highlight sits in the middle of a band 3w wide. The translation grows from 0 to 4w at
    // phase 1/6, taking the band from -3w..0 to w..4w, so the sweep enters and leaves without a
    // jump.
    juce::ColourGradient sweep (colour, -3.0f * w, 0.0f, colour, 0.0f, 0.0f, false);
    sweep.addColour (0.5, lookUpColour (*this, OqLookAndFeel::logoSecondaryColourId, true));

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (fittedPath);
    g.setFillType (juce::FillType (sweep).transformed (juce::AffineTransform::translation (4.0f * w * phase * 6.0f, 0.0f)));
    g.fillAll();
}

} // namespace oq
