/*
 * Moves the real pointer to a screen position and presses and releases the first mouse button
 * there, over an X connection opened for this one click.
 */
#include "support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace oqtest
{

bool clickOnScreen (juce::Point<int> screenPosition)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const auto sent = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor)
                      && XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime)
                      && XTestFakeButtonEvent (display, Button1, True, CurrentTime)
                      && XTestFakeButtonEvent (display, Button1, False, CurrentTime);

    // Waits until the server has handled the requests, which until then may still sit in this
    // connection's output buffer.
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}

} // namespace oqtest
