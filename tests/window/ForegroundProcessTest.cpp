#include "BareXWindow.h"
#include "WindowTestSupport.h"
#include "XErrorTolerance.h"
#include "platform/ForegroundProcess.h"

#include <unistd.h>

using ForegroundProcessTest = oqtest::WindowTest;

namespace
{
    // Above the kernel's largest process id, so no test running beside this one owns it.
    constexpr long anotherApplicationsId = 0x7ffffffe;

    // Tests running beside this one share the display, and their new windows take the
    // focus: the request is repeated until the window is active and the answer holds.
    bool activateUntilHostInFrontIs (oqtest::BareXWindow& window, bool expected)
    {
        auto nextRequest = juce::Time::getMillisecondCounter();

        return oqtest::pumpUntil ([&]
        {
            if (juce::Time::getMillisecondCounter() >= nextRequest)
            {
                window.activate();
                nextRequest += 50;
            }

            return window.isActive() && oq::platform::isProcessInForeground() == expected;
        });
    }
} // namespace

// A host's window is not one of JUCE's, so JUCE alone would never call the host in
// front: the window manager's active window and its process tell.
TEST_F (ForegroundProcessTest, theHostIsInFrontWhileAWindowOfThisProcessIsActive)
{
    oqtest::BareXWindow hostWindow (::getpid());
    oqtest::BareXWindow otherApplication (anotherApplicationsId);

    EXPECT_TRUE (activateUntilHostInFrontIs (hostWindow, true)) << "the host's window is active";
    EXPECT_TRUE (activateUntilHostInFrontIs (otherApplication, false)) << "another application's window is active";
    EXPECT_TRUE (activateUntilHostInFrontIs (hostWindow, true));
}

// Hosts need not have an X error handler, and Xlib's default one ends the process.
TEST_F (ForegroundProcessTest, anActiveWindowThatHasJustClosedIsNoErrorThatEndsTheHost)
{
    const oqhost::StrictXErrors strict;

    {
        oqtest::BareXWindow closing (anotherApplicationsId);
        ASSERT_TRUE (activateUntilHostInFrontIs (closing, false));
    }

    // The window manager has not yet heard of the close: the active window it names is gone.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (oq::platform::isProcessInForeground());
}
