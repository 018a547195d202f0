#pragma once

#include <juce_graphics/juce_graphics.h>

namespace oqtest
{

/** Real input through the X server (the XTest extension, on a connection of its own):
    what arrives at a window as a user's would, queued with the window's other events.
    Returns once the X server has taken the events; false without a display or XTest. */
bool clickOnScreen (juce::Point<int> screenPosition);

} // namespace oqtest
