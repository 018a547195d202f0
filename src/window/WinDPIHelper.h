#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The window's screen scale: the DPI of the screen its native window is on over 96.
    Message thread only.
*/
namespace WinDPIHelper
{

/** The scale of the screen the component's native window is on (DPI / 96); 1.0 when the
    component is null, has no native window or the screen cannot be told. */
float getScaleForWindow (juce::Component* component);

/** Sets the component's bounds from physical pixels: each divided by the window's scale,
    clamped to [0.25, 8], and truncated toward zero. */
void setScaledBounds (juce::Component& component, int x, int y, int width, int height);

/** The bounds setScaledBounds gives for scale s. */
juce::Rectangle<int> scaledBounds (float scale, int x, int y, int width, int height);

/** Whether a window applies scale s as the desktop's scale factor: 0.25 < s < 8. */
bool isApplicableScale (float scale);

/** Replaces the screen lookup of getScaleForWindow until reset with an empty function;
    for tests that need a screen of another DPI. */
void setScaleLookup (std::function<float (juce::Component*)> lookup);

} // namespace WinDPIHelper
