#pragma once

#include <juce_core/juce_core.h>

namespace oqtest
{

/** Key strokes made by the X server's XTEST extension, as a keyboard makes them: each
    goes to the window that has the X input focus, through JUCE's event loop. Needs
    JUCE's GUI layer. Message thread. */
namespace XTestKeyboard
{
    /** Presses and releases the key of each character: lower-case letters, digits and
        spaces. */
    void type (const juce::String& text);

    void pressReturn();

    /** Control and V, the paste of the clipboard. */
    void pressPaste();
} // namespace XTestKeyboard

} // namespace oqtest
