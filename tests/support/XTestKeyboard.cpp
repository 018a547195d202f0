#include "support/XTestKeyboard.h"

// Xlib's declarations come with JUCE's X11 helpers; they stay out of files with gtest,
// whose internal::None Xlib's None macro would break.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <iterator>

namespace oqtest::XTestKeyboard
{
namespace
{
    ::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }

    // Presses the keys in order, then lets them go in reverse order.
    void strike (std::initializer_list<KeySym> keys)
    {
        auto* x = juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        for (const auto key : keys)
            XTestFakeKeyEvent (display(), x->xKeysymToKeycode (display(), key), True, CurrentTime);

        for (auto key = std::rbegin (keys); key != std::rend (keys); ++key)
            XTestFakeKeyEvent (display(), x->xKeysymToKeycode (display(), *key), False, CurrentTime);

        x->xFlush (display());
    }
} // namespace

void type (const juce::String& text)
{
    // Latin-1 characters are their own key symbols.
    for (const auto character : text)
    {
        jassert (juce::CharacterFunctions::isLowerCase (character) || juce::CharacterFunctions::isDigit (character)
                 || character == ' ');
        strike ({ static_cast<KeySym> (character) });
    }
}

void pressReturn()
{
    strike ({ XK_Return });
}

void pressPaste()
{
    strike ({ XK_Control_L, XK_v });
}

} // namespace oqtest::XTestKeyboard
