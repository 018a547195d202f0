#pragma once

namespace oqtest
{

/** A bare X window on JUCE's display, not one of JUCE's, that says by its _NET_WM_PID
    which process it belongs to: what the window manager sees of a host's window or of
    another application's. Needs JUCE's GUI layer. Message thread. */
class BareXWindow
{
public:
    explicit BareXWindow (long processId);
    ~BareXWindow();

    /** Asks the window manager to make this window the active one, as a pager does. */
    void activate();

    /** Whether the window manager names this window as the active one. */
    bool isActive() const;

private:
    unsigned long window = 0;
};

} // namespace oqtest
