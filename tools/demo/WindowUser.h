#pragma once

#include "HostPump.h"
#include "ScreenGrab.h"
#include "UserInput.h"

#include <string>

namespace oqdemo
{

/** Where the host places the assistant window, in screen pixels. */
struct WindowBounds
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** The user in front of the assistant window: looks at it on the screen and uses its prompt
    input and history button with the mouse and keyboard, through the X server. Pumps the
    library's messages while it waits, so the window keeps working. */
class WindowUser
{
public:
    WindowUser (oqhost::PumpFunction pump, WindowBounds bounds);

    /** False when there is no display with the XTest extension. */
    bool canUseTheWindow() const { return input.isAvailable(); }

    /** Waits until the title bar shows the new-conversation button, which the window shows
        once the signed-in user's record has arrived; false when it does not within 30 s. */
    bool waitForTheSignedInUser();

    /** The window's picture once it holds still (a blinking caret aside). */
    oqhost::ScreenGrab look();

    /** Clicks into the prompt input, types the prompt and sends it with Return. */
    void post (const std::string& prompt);

    /** Clicks the title bar's history button. */
    void pressHistoryButton();

private:
    oqhost::PumpFunction pump;
    WindowBounds bounds;
    UserInput input;

    oqhost::ScreenGrab grab() const;
    void clickAndWaitForFocus (int x, int y);
};

} // namespace oqdemo
