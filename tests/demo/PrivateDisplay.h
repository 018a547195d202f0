#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace oqtest
{

/** An X server (Xvfb, 1280 x 1024) with the openbox window manager, for this test alone:
    nothing else types into it or puts windows over the test's. Xvfb picks a free display
    number itself. */
class PrivateDisplay
{
public:
    PrivateDisplay();

    /** False when Xvfb or openbox did not start. */
    bool isReady() const { return ready; }

    /** "DISPLAY=:<number>", for a child's environment. */
    const std::string& environmentEntry() const { return displayEntry; }

private:
    std::unique_ptr<ChildProcess> server, windowManager;
    std::string displayEntry;
    bool ready = false;
};

} // namespace oqtest
