#pragma once

#include <juce_core/juce_core.h>

namespace oq::platform
{

/** Opens the address in the user's web browser: runs the program named by $BROWSER, or
    xdg-open when it is unset, with the address as its only argument. No shell is
    involved, so nothing in the address is interpreted. False when the program cannot
    be started or exits with a failure within about a second. Any thread; blocks for at
    most that second.
*/
bool openInBrowser (const juce::String& address);

/** Starts the same program for the address and returns at once, for callers on the
    message thread that only start it; false when it cannot be started. Any thread. */
bool startBrowser (const juce::String& address);

} // namespace oq::platform
