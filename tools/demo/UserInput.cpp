/*
 * Plays mouse clicks and typed text into an X server as XTest events. Text goes through a chain:
 * UTF-8 is decoded to code points, each becomes a keysym, and tapKey sends the press and release
 * of a key code that makes it. A keysym missing from the keyboard map is bound to an unused key
 * code, which stays borrowed until the destructor clears it. The methods use `display` unchecked,
 * so isAvailable() has to be true before any of them is called.
 */
#include "UserInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace oqdemo
{

namespace
{
    /** The code points of UTF-8 text; a malformed byte reads as a space. */
    std::vector<unsigned long> codePointsOf (const std::string& text)
    {
        std::vector<unsigned long> codePoints;

        for (std::size_t i = 0; i < text.size();)
        {
            const auto lead = static_cast<unsigned char> (text[i]);
            // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
            // a character.
            const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
            // Keeps the payload bits of the lead byte. For the bytes e2 82 ac, length 3 masks with
            // 0x0f and leaves 2; the loop then makes 0x82 and finally 0x20ac.
            unsigned long codePoint = length == 1 ? lead : lead & (0x7fu >> length);
            bool wellFormed = length > 0 && i + static_cast<std::size_t> (length) <= text.size();

            for (int k = 1; wellFormed && k < length; ++k)
            {
                const auto next = static_cast<unsigned char> (text[i + static_cast<std::size_t> (k)]);
                wellFormed = (next >> 6) == 0x2;
                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            codePoints.push_back (wellFormed ? codePoint : ' ');
            // After a malformed sequence only one byte is skipped, so a well-formed character
            // right behind it is still read.
            i += wellFormed ? static_cast<std::size_t> (length) : 1;
        }

        return codePoints;
    }

    /** The keysym of a character: Latin-1 ones are their own, the others Unicode keysyms. */
    KeySym keysymOf (unsigned long codePoint)
    {
        // Keeps a line break inside the text from acting as a Return key.
        if (codePoint < 0x20 || codePoint == 0x7f)
            return XK_space;

        return codePoint < 0x100 ? codePoint : 0x01000000 | codePoint;
    }

    /** A key code that no keysym is bound to, or 0. */
    KeyCode spareKeyCode (Display* display)
    {
        int lowest = 0, highest = 0, perKey = 0;
        XDisplayKeycodes (display, &lowest, &highest);
        auto* map = XGetKeyboardMapping (display, static_cast<KeyCode> (lowest), highest - lowest + 1, &perKey);
        KeyCode spare = 0;

        // Searches from the top; the map holds `perKey` keysyms for each code, in rows that start
        // at `lowest`.
        for (int code = highest; code >= lowest && spare == 0; --code)
        {
            bool unbound = true;

            for (int k = 0; k < perKey; ++k)
                unbound = unbound && map[(code - lowest) * perKey + k] == NoSymbol;

            if (unbound)
                spare = static_cast<KeyCode> (code);
        }

        XFree (map);
        return spare;
    }

    // Climbs from a window to its ancestor directly below the root; None for the root itself or
    // when a query fails.
    Window topLevelOf (Display* display, Window window)
    {
        const auto root = DefaultRootWindow (display);

        while (window != None && window != root)
        {
            Window rootReturn = None, parent = None, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, window, &rootReturn, &parent, &children, &count) == 0)
                return None;

            // Xlib allocates the child list even though only the parent is wanted here.
            if (children != nullptr)
                XFree (children);

            if (parent == root)
                return window;

            window = parent;
        }

        return None;
    }
} // namespace

UserInput::UserInput()
{
    display = XOpenDisplay (nullptr);
    int event = 0, error = 0, major = 0, minor = 0;

    // Without XTest the connection is dropped again, so a null `display` covers both reasons for
    // being unavailable.
    if (display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor) == 0)
    {
        XCloseDisplay (display);
        display = nullptr;
    }
}

UserInput::~UserInput()
{
    if (display == nullptr)
        return;

    // The keyboard map belongs to the server and outlives this connection, so the borrowed codes
    // must be unbound before closing.
    for (const auto& borrowed : borrowedKeys)
    {
        KeySym none[] = { NoSymbol, NoSymbol };
        XChangeKeyboardMapping (display, borrowed.second, 2, none, 1);
    }

    XCloseDisplay (display);
}

void UserInput::click (int x, int y)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XSync (display, False);
}

bool UserInput::focusIsUnderPointer() const
{
    Window focus = None, rootReturn = None, underPointer = None;
    int revert = 0, rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    XGetInputFocus (display, &focus, &revert);
    XQueryPointer (display, DefaultRootWindow (display), &rootReturn, &underPointer, &rootX, &rootY, &x, &y, &buttons);
    // The pointer query yields a direct child of the root, hence the climb from the focus window
    // to the same level. None and PointerRoot are 0 and 1, special focus values and not windows.
    return underPointer != None && focus > PointerRoot && topLevelOf (display, focus) == underPointer;
}

void UserInput::type (const std::string& text)
{
    for (const auto codePoint : codePointsOf (text))
        tapKey (keysymOf (codePoint));
}

void UserInput::pressReturn()
{
    tapKey (XK_Return);
}

unsigned char UserInput::keyCodeFor (unsigned long keysym)
{
    if (const auto code = XKeysymToKeycode (display, keysym); code != 0)
        return code;

    if (const auto borrowed = borrowedKeys.find (keysym); borrowed != borrowedKeys.end())
        return borrowed->second;

    // Bound until the end: the window reads the key's meaning only when it handles the event.
    const auto spare = spareKeyCode (display);

    if (spare != 0)
    {
        // Bound with and without Shift, so tapKey finds the keysym on the plain level and leaves
        // Shift alone.
        KeySym both[] = { keysym, keysym };
        XChangeKeyboardMapping (display, spare, 2, both, 1);
        XSync (display, False);
        borrowedKeys[keysym] = spare;
    }

    return spare;
}

void UserInput::tapKey (unsigned long keysym)
{
    const auto code = keyCodeFor (keysym);

    if (code == 0)
        return;

    // Shift is held only when the keysym sits on the key's second level and not on its first: on a
    // common layout "A" needs it, "a" does not.
    const bool shifted = XkbKeycodeToKeysym (display, code, 0, 0) != keysym && XkbKeycodeToKeysym (display, code, 0, 1) == keysym;
    const auto shift = XKeysymToKeycode (display, XK_Shift_L);

    if (shifted)
        XTestFakeKeyEvent (display, shift, True, CurrentTime);

    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);

    if (shifted)
        XTestFakeKeyEvent (display, shift, False, CurrentTime);

    XSync (display, False);
}

} // namespace oqdemo
