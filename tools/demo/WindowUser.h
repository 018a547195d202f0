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

    /** Waits until the window's picture holds still (a blinking caret aside), then saves
        it as a PNG file; false when the file cannot be written. */
    bool savePicture (const std::string& path);

    /** Clicks into the prompt input, types the prompt and sends it with Return. */
    void post (const std::string& prompt);

    /** Clicks the title bar's history button. */
    void pressHistoryButton();

private:
    oqhost::PumpFunction pump;
    WindowBounds bounds;
    UserInput input;

    oqhost::ScreenGrab settledPicture();
    void clickAndWaitForFocus (int x, int y);
};

} // namespace oqdemo
