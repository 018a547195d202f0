/*
 * Draws the panel around the scrolled content in two passes: paint lays the gradient and the
 * running tree beneath the children, and paintOverChildren then covers the content's edges with
 * the top strip, the rounded rim and two fades. Both passes look the two colours up again, so a
 * changed colour shows at the next repaint without a notification.
 */
#include "window/Viewport.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

namespace oq
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

Viewport::Viewport()
{
    treeAnimation.setInterceptsMouseClicks (false, false);
    addChildComponent (treeAnimation);
}

void Viewport::resized()
{
    juce::Viewport::resized();
    treeAnimation.setBounds (getLocalBounds());
    gradientDirty = true;
}

void Viewport::paint (juce::Graphics& g)
{
    const auto top = lookUpColour (*this, OqLookAndFeel::viewportTopColourId, false);
    const auto bottom = lookUpColour (*this, OqLookAndFeel::viewportBottomColourId, false);

    // The gradient ends at half the height, so a resize makes it stale as a new colour does: at
    // height 400 it runs from y 12 to y 200.
    if (gradientDirty || top != gradientTop || bottom != gradientBottom)
    {
        gradientTop = top;
        gradientBottom = bottom;
        backgroundGradient = juce::ColourGradient (top, 0.0f, 12.0f, bottom, 0.0f, (float) getHeight() * 0.5f, false);
        gradientDirty = false;
    }

    g.fillAll (bottom);
    g.setGradientFill (backgroundGradient);
    g.fillRect (6, 12, getWidth() - 12, getHeight() - 18);

    if (treeAnimation.isRunning())
        treeAnimation.draw (g, getWidth(), getHeight());
}

void Viewport::paintOverChildren (juce::Graphics& g)
{
    const auto top = lookUpColour (*this, OqLookAndFeel::viewportTopColourId, false);
    const auto bottom = lookUpColour (*this, OqLookAndFeel::viewportBottomColourId, false);
    const auto w = (float) getWidth();
    const auto h = getHeight();

    g.setColour (bottom);
    g.fillRect (0, 0, getWidth(), 12);

    juce::Path edge;
    edge.startNewSubPath (6.0f, 12.0f);
    // JUCE measures arc angles clockwise from twelve o'clock, so 1.5 pi to 2 pi is the top-left
    // quarter, from (6, 12) to (12, 6).
    edge.addCentredArc (12.0f, 12.0f, 6.0f, 6.0f, 0.0f, 1.5f * pi, 2.0f * pi);
    edge.lineTo (w - 12.0f, 6.0f);
    edge.addCentredArc (w - 12.0f, 12.0f, 6.0f, 6.0f, 0.0f, 0.0f, 0.5f * pi);
    edge.closeSubPath();
    g.setColour (top);
    g.fillPath (edge);

    g.setGradientFill (juce::ColourGradient (top, 0.0f, 12.0f, top.withAlpha (0.0f), 0.0f, 32.0f, false));
    g.fillRect (6, 12, getWidth() - 12, 20);

    g.setGradientFill (juce::ColourGradient (bottom.withAlpha (0.0f), 0.0f, (float) (h - 26),
                                             bottom, 0.0f, (float) (h - 6), false));
    g.fillRect (6, h - 26, getWidth() - 12, 26);
}

} // namespace oq
