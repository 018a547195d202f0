/*
 * Animates the spinner from elapsed time rather than from a count of ticks, so late ticks do not
 * slow it. Visibility starts and stops the timer, each tick advances angle and phase, and paint()
 * turns them into shapes through computeGeometry().
 */
#include "window/RotatingLogo.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

#include <cmath>

namespace oq
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float aspect = 0.72333336f;
} // namespace

// For 100 x 100, s is 72.3, the stroke 10.5 and the ring diameter 61.8. The sine moves each ring
// at most 15.5 from the centre; the rings coincide at phases 0 and 0.5 and swap sides between the
// halves. Angle 0 makes the axis vertical.
RotatingLogo::Geometry RotatingLogo::computeGeometry (float w, float h, float angle, float phase)
{
    Geometry geometry;
    const auto s = juce::jmin (w, aspect * h);
    const auto stroke = s / aspect / 9.5f;
    const auto d = s - stroke;
    const auto r = d / 2.0f;
    const auto amplitude = std::sin (twoPi * phase) * (s - r - stroke) / 2.0f;
    const auto offset = juce::Point<float> (std::sin (angle), std::cos (angle)) * amplitude;
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);

    geometry.size = s;
    geometry.strokeThickness = stroke;
    geometry.ringDiameter = d;
    geometry.firstCentre = centre + offset;
    geometry.secondCentre = centre - offset;
    geometry.dotCentre = centre;
    geometry.dotDiameter = 1.4f * stroke;
    return geometry;
}

RotatingLogo::RotatingLogo (MillisecondClock clockToUse)
    : clock (clockToUse)
{
}

void RotatingLogo::visibilityChanged()
{
    if (isVisible())
        startTimerHz (30);
    else
        stopTimer();
}

void RotatingLogo::timerCallback()
{
    const auto now = clock();

    // No earlier tick exists to measure from, so the first one only sets the start.
    if (firstTick)
    {
        angle = 0.0f;
        phase = 0.0f;
        firstTick = false;
    }
    else
    {
        const auto elapsed = (float) millisecondsBetween (lastTick, now);
        // After 250 ms the angle has grown by a quarter turn and the phase by 0.05; fmod() also
        // absorbs long gaps.
        angle = std::fmod (angle + elapsed * twoPi / 1000.0f, twoPi);
        phase = std::fmod (phase + elapsed / 5000.0f, 1.0f);
    }

    lastTick = now;
    repaint();
}

void RotatingLogo::paint (juce::Graphics& g)
{
    const auto geometry = computeGeometry ((float) getWidth(), (float) getHeight(), angle, phase);
    const auto d = geometry.ringDiameter;

    juce::Path rings;
    rings.addEllipse (juce::Rectangle<float> (d, d).withCentre (geometry.firstCentre));
    rings.addEllipse (juce::Rectangle<float> (d, d).withCentre (geometry.secondCentre));

    // Both rings are stroked as one path, in a single fill.
    g.setColour (lookUpColour (*this, OqLookAndFeel::spinnerColourId, true));
    g.strokePath (rings, juce::PathStrokeType (geometry.strokeThickness));

    const auto dot = geometry.dotDiameter;
    g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (getLocalBounds().toFloat().getCentre()));
}

} // namespace oq
