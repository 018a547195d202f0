#include "BareXWindow.h"
#include "window/WindowTestSupport.h"
#include "XErrorTolerance.h"
#include "platform/ForegroundProcess.h"

#include <unistd.h>

using ForegroundProcessTest = oqtest::WindowTest;

namespace
{
    bool activateUntilHostInFrontIs (oqtest::BareXWindow& window, bool expected)
    {
        return oqtest::activateUntil (window, [expected] { return oq::platform::isProcessInForeground() == expected; });
    }
} // namespace

// A host's window is not one of JUCE's, so JUCE alone would never call the host in
// front: the window manager's active window and its process tell.
TEST_F (ForegroundProcessTest, theHostIsInFrontWhileAWindowOfThisProcessIsActive)
{
    oqtest::BareXWindow hostWindow (::getpid());
    oqtest::BareXWindow otherApplication (oqtest::anotherApplicationsId);

    EXPECT_TRUE (activateUntilHostInFrontIs (hostWindow, true)) << "the host's window is active";
    EXPECT_TRUE (activateUntilHostInFrontIs (otherApplication, false)) << "another application's window is active";
    EXPECT_TRUE (activateUntilHostInFrontIs (hostWindow, true));
}

// Hosts need not have an X error handler, and Xlib's default one ends the process.
TEST_F (ForegroundProcessTest, anActiveWindowThatHasJustClosedIsNoErrorThatEndsTheHost)
{
    const oqhost::StrictXErrors strict;

    {
        oqtest::BareXWindow closing (oqtest::anotherApplicationsId);
        ASSERT_TRUE (activateUntilHostInFrontIs (closing, false));
    }

    // The window manager has not yet heard of the close: the active window it names is gone.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (oq::platform::isProcessInForeground());
}
