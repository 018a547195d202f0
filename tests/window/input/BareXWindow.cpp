/*
 * Makes a plain X window and talks to the window manager about it over JUCE's own connection.
 * Activation is a request that the manager may answer late or not at all, so activate() sends it
 * and isActive() reads the outcome back from the root window. activateUntil() joins the two in a
 * polling loop.
 */
#include "BareXWindow.h"

// Xlib's declarations come with JUCE's X11 helpers; they stay out of files with gtest,
// whose internal::None Xlib's None macro would break.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/Pump.h"

namespace oqtest
{
namespace
{
    ::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }
    const juce::XWindowSystemUtilities::Atoms& atoms() { return juce::XWindowSystem::getInstance()->getAtoms(); }
} // namespace

BareXWindow::BareXWindow (long processId)
{
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    XSetWindowAttributes attributes {};
    window = x->xCreateWindow (display(), x->xDefaultRootWindow (display()), 100, 100, 200, 150, 0, CopyFromParent,
                               InputOutput, nullptr, 0, &attributes);

    // Xlib takes 32-bit property items as longs, even where a long has 64 bits, so the id is
    // widened before its address is passed.
    const auto pid = static_cast<unsigned long> (processId);
    x->xChangeProperty (display(), window, atoms().pid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*> (&pid), 1);
    x->xMapRaised (display(), window);
    x->xFlush (display());
}

BareXWindow::~BareXWindow()
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xDestroyWindow (display(), window);
    juce::X11Symbols::getInstance()->xFlush (display());
}

void BareXWindow::activate()
{
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms().activeWin;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // a pager's request, honoured as it stands
    event.xclient.data.l[1] = CurrentTime;

    // Goes to the root window with the substructure masks, where a window manager listens; the
    // window meant is named inside the event.
    x->xSendEvent (display(), x->xDefaultRootWindow (display()), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    x->xFlush (display());
}

bool BareXWindow::isActive() const
{
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const juce::XWindowSystemUtilities::GetXProperty active (display(), x->xDefaultRootWindow (display()),
                                                              atoms().activeWin, 0, 1, false, XA_WINDOW);

    // The checks come before the read, because data holds no window id when the property is
    // missing or has another format.
    return active.success && active.actualFormat == 32 && active.numItems == 1
           && *reinterpret_cast<const unsigned long*> (active.data) == window;
}

bool activateUntil (BareXWindow& window, const std::function<bool()>& condition)
{
    // The first pass asks at once. Later times step from the last due time, not from now: with a
    // request due at 1050 and a pass at 1120, the next falls due at 1100 and goes out on the
    // following pass.
    auto nextRequest = juce::Time::getMillisecondCounter();

    return pumpUntil ([&]
    {
        if (juce::Time::getMillisecondCounter() >= nextRequest)
        {
            window.activate();
            nextRequest += 50;
        }

        return window.isActive() && condition();
    });
}

} // namespace oqtest
