#pragma once

namespace juce
{
class ComponentPeer;
}

namespace oq::platform
{

/** Asks the window manager to keep the peer's native window above other windows, or no
    longer, on the window as it stands: no new native window and no change of focus,
    unlike Component::setAlwaysOnTop, which on X11 makes a new one. Does nothing when the
    window manager's state of the window already says so. A shown window is changed with
    a _NET_WM_STATE request to the root window, a hidden one through its _NET_WM_STATE
    property, which the window manager reads when it is shown. Message thread.
*/
void keepAbove (juce::ComponentPeer& peer, bool above);

/** Whether the window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE. Message thread. */
bool isKeptAbove (juce::ComponentPeer& peer);

} // namespace oq::platform
