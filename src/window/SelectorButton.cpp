/*
 * Paints a dot on a filled background, with the dot's colour chosen by the state that setState()
 * stores.
 */
#include "window/SelectorButton.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

namespace oq
{

SelectorButton::SelectorButton()
    : AssistantButton ("SELECTOR")
{
    setColour (OqLookAndFeel::iconColourId, juce::Colours::black);
}

void SelectorButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (lookUpColour (*this, OqLookAndFeel::selectorBackgroundColourId, true));

    // A disabled button keeps its background but shows no dot, whatever its state.
    if (! isEnabled())
        return;

    // Partial is the full colour at 35 percent opacity; a state outside 0 to 2 draws nothing
    // visible.
    switch (state)
    {
        case 2:  g.setColour (lookUpColour (*this, OqLookAndFeel::iconHighlightColourId, true).withAlpha (0.35f)); break;
        case 1:  g.setColour (lookUpColour (*this, OqLookAndFeel::iconHighlightColourId, true)); break;
        case 0:  g.setColour (lookUpColour (*this, OqLookAndFeel::iconColourId, true)); break;
        default: g.setColour (juce::Colours::transparentBlack); break;
    }

    // The division is in whole numbers: a button of 20 by 16 gets a dot 16 / 3 = 5 pixels wide.
    const auto diameter = (float) (juce::jmin (getWidth(), getHeight()) / 3);
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (getLocalBounds().toFloat().getCentre()));
}

void SelectorButton::setState (int newState)
{
    if (newState == state)
        return;

    state = newState;
    repaint();
}

} // namespace oq
