/*
 * Resolves a colour id by asking isColourSpecified at each step before findColour, so that only a
 * colour really set is taken.
 */
#include "window/ColourLookup.h"

namespace oq
{

juce::Colour lookUpColour (const juce::Component& component, int colourId, bool inheritFromParents)
{
    for (auto* c = &component; c != nullptr; c = inheritFromParents ? c->getParentComponent() : nullptr)
        if (c->isColourSpecified (colourId))
            return c->findColour (colourId);

    // This is the starting component's look-and-feel, even after a walk through its parents.
    auto& lookAndFeel = component.getLookAndFeel();

    if (lookAndFeel.isColourSpecified (colourId))
        return lookAndFeel.findColour (colourId);

    return juce::Colours::black;
}

} // namespace oq
