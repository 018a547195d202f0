#pragma once

namespace oq::platform
{

/** True while the desktop's active window belongs to this process: the host's own
    windows or ours. This is what Windows calls the foreground process; JUCE's
    Process::isForegroundProcess only knows about JUCE's own windows, which a plug-in's
    host window is not. Asks the X server for the window manager's _NET_ACTIVE_WINDOW and
    that window's _NET_WM_PID; without a window manager that says, falls back to JUCE's
    answer. Message thread.
*/
bool isProcessInForeground();

} // namespace oq::platform
