#include "BareXWindow.h"
#include "WindowTestSupport.h"
#include "XErrorTolerance.h"
#include "platform/ForegroundProcess.h"

#include <unistd.h>

namespace
{
    class ForegroundProcessTest : public oqtest::WindowTest
    {
    protected:
        void SetUp() override
        {
            WindowTest::SetUp();
            oqtest::tolerateXErrors();
        }
    };
} // namespace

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
