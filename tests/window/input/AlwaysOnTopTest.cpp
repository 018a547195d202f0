// Always-on-top with the real foreground check, against real windows of other programs
// on a display of the test's own.

#include "BareXWindow.h"
#include "platform/ForegroundProcess.h"
#include "platform/WindowAbove.h"
#include "window/AssistantWindowFixture.h"

#include <unistd.h>

namespace
{
class AlwaysOnTopTest : public oqtest::AssistantWindowFixture
{
};
} // namespace

// With the real foreground check: once another application's window is active, the
// assistant must neither take the focus back nor make a new native window.
TEST_F (AlwaysOnTopTest, anotherApplicationActivatedStaysActiveWhileTheWindowKeepsItsNativeWindow)
{
    makeWindowServer();
    auto& window = showWindow();
    window.getAlwaysOnTop().setForegroundCheck (&oq::platform::isProcessInForeground);
    auto* const nativeWindow = window.getPeer()->getNativeHandle();

    oqtest::BareXWindow hostWindow (::getpid());
    ASSERT_TRUE (oqtest::activateUntil (hostWindow, [&] { return oq::platform::isKeptAbove (*window.getPeer()); }))
        << "the host in front keeps the assistant above";

    oqtest::BareXWindow otherApplication (oqtest::anotherApplicationsId);
    ASSERT_TRUE (oqtest::activateUntil (otherApplication, [&] { return ! oq::platform::isKeptAbove (*window.getPeer()); }));

    int samplesActive = 0;
    int samplesOfTheSameWindow = 0;

    for (int sample = 0; sample < 60; ++sample)
    {
        oqtest::pumpFor (50);
        samplesActive += otherApplication.isActive() ? 1 : 0;
        samplesOfTheSameWindow += window.getPeer() != nullptr && window.getPeer()->getNativeHandle() == nativeWindow ? 1 : 0;
    }

    EXPECT_EQ (samplesActive, 60) << "samples in which the other application was active";
    EXPECT_EQ (samplesOfTheSameWindow, 60) << "samples in which the assistant had its first native window";
}
