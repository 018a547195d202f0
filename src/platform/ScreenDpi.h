#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace oq::platform
{

/** The logical DPI of the screen that the peer's window is on, as the desktop would scale
    it: 96 times the display's scale rounded to a whole factor (JUCE's and Chromium's own
    reading of an X display's size), since JUCE scales no window of a plug-in itself.
    Empty when the display cannot be told. Message thread.
*/
std::optional<double> getWindowDpi (juce::ComponentPeer& peer);

} // namespace oq::platform
