/*
 * Opens its own connection to the X server, asks the root window for structure notifications, and
 * later reads the queued ConfigureNotify events to tell which sizes one window was given. The
 * object has to exist before the window is made, because events are queued from the moment of
 * selection on. sizesUntil takes events off that queue, so a later call on the same object reports
 * what came after the previous one.
 */
#include "NativeSizeLog.h"

// Xlib's declarations come with JUCE's X11 helpers; they stay out of files with gtest,
// whose internal::None Xlib's None macro would break.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace oqtest
{

NativeSizeLog::NativeSizeLog()
{
    juce::XWindowSystem::getInstance(); // loads Xlib's symbols
    auto* x = juce::X11Symbols::getInstance();
    auto* connection = x->xOpenDisplay (nullptr);

    if (connection != nullptr)
    {
        x->xSelectInput (connection, x->xDefaultRootWindow (connection), SubstructureNotifyMask);
        // Waits until the server has handled the selection, so that a window made right after
        // construction is already watched.
        x->xSync (connection, False);
    }

    display = connection;
}

NativeSizeLog::~NativeSizeLog()
{
    if (display != nullptr)
        juce::X11Symbols::getInstance()->xCloseDisplay (static_cast<::Display*> (display));
}

juce::StringArray NativeSizeLog::sizesUntil (void* window, int width, int height, int timeoutMs)
{
    auto* connection = static_cast<::Display*> (display);

    if (connection == nullptr)
        return { "no X display" };

    juce::StringArray sizes;

    auto* x = juce::X11Symbols::getInstance();
    const auto target = (::Window) window;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // xNextEvent blocks while the queue is empty and would outlast the timeout, so it is
        // called when an event is pending.
        if (x->xPending (connection) == 0)
        {
            juce::Thread::sleep (5);
            continue;
        }

        XEvent event {};
        x->xNextEvent (connection, &event);

        // The root's selection also reports other top-level windows and other kinds of change;
        // those events are consumed and dropped.
        if (event.type != ConfigureNotify || event.xconfigure.window != target)
            continue;

        sizes.add (juce::String (event.xconfigure.width) + " x " + juce::String (event.xconfigure.height));

        if (event.xconfigure.width == width && event.xconfigure.height == height)
            break;
    }

    return sizes;
}

} // namespace oqtest
