/*
 * Asks Xlib, through JUCE's own display connection, for events already in its queue.
 */
#include "platform/QueuedXEvents.h"

// Has to precede the include, which otherwise leaves out JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace oq::platform
{

int displayFdWithQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return -1;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    // QueuedAlready only counts; it neither reads the socket nor flushes requests.
    return x->xEventsQueued (display, QueuedAlready) > 0 ? x->xConnectionNumber (display) : -1;
}

} // namespace oq::platform
