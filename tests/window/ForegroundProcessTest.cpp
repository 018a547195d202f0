#include "BareXWindow.h"
#include "WindowTestSupport.h"
#include "XErrorTolerance.h"
#include "platform/ForegroundProcess.h"

#include <unistd.h>

using ForegroundProcessTest = oqtest::WindowTest;

// A host's window is not one of JUCE's, so JUCE alone would never call the host in
// front: the window manager's active window and its process tell.
TEST_F (ForegroundProcessTest, theHostIsInFrontWhileAWindowOfThisProcessIsActive)
{
    oqtest::BareXWindow hostWindow (::getpid());
    oqtest::BareXWindow otherApplication (::getpid() + 1);

    hostWindow.activate();
    EXPECT_TRUE (oqtest::pumpUntil ([] { return oq::platform::isProcessInForeground(); })) << "the host's window is active";

    otherApplication.activate();
    EXPECT_TRUE (oqtest::pumpUntil ([] { return ! oq::platform::isProcessInForeground(); }))
        << "another application's window is active";

    hostWindow.activate();
    EXPECT_TRUE (oqtest::pumpUntil ([] { return oq::platform::isProcessInForeground(); }));
}

// Hosts need not have an X error handler, and Xlib's default one ends the process.
TEST_F (ForegroundProcessTest, anActiveWindowThatHasJustClosedIsNoErrorThatEndsTheHost)
{
    const oqhost::StrictXErrors strict;

    {
        oqtest::BareXWindow closing (::getpid() + 1);
        closing.activate();
        ASSERT_TRUE (oqtest::pumpUntil ([] { return ! oq::platform::isProcessInForeground(); }));
    }

    // The window manager has not yet heard of the close: the active window it names is gone.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (oq::platform::isProcessInForeground());
}
