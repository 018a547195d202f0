#pragma once

#include <functional>

namespace oqtest
{

/** Above the kernel's largest process id, so no test running beside one owns it. */
constexpr long anotherApplicationsId = 0x7ffffffe;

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

/** Tests running beside one share the display, and their new windows take the focus:
    asks for the window's activation, again every 50 ms while pumping the message loop,
    until it is active and the condition holds; false after 10 s. */
bool activateUntil (BareXWindow& window, const std::function<bool()>& condition);

} // namespace oqtest
