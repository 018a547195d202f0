#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** The three overlay colours of an icon button: normal, under the mouse, and pressed
    or toggled on. */
struct IconColours
{
    juce::Colour normal, over, down;
};

/** Gives button the embedded PNG icon, tinted by the overlay colours, fully opaque in
    every state, rescaled with the button keeping its proportions, without resizing the
    button, and clickable across its whole box. Message thread.
*/
void setIconButtonImages (juce::ImageButton& button, const unsigned char* pngData, int pngSize, const IconColours& colours);

} // namespace oq
