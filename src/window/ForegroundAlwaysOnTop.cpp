#include "window/ForegroundAlwaysOnTop.h"

#include "platform/ForegroundProcess.h"
#include "platform/WindowAbove.h"

namespace oq
{

ForegroundAlwaysOnTop::ForegroundAlwaysOnTop (juce::Component& w)
    : window (&w),
      isForeground (&platform::isProcessInForeground)
{
    timerCallback();
    startTimer (intervalMs);
}

ForegroundAlwaysOnTop::~ForegroundAlwaysOnTop()
{
    stopTimer();
}

void ForegroundAlwaysOnTop::setForegroundCheck (std::function<bool()> check)
{
    isForeground = std::move (check);
}

void ForegroundAlwaysOnTop::timerCallback()
{
    // Never through setAlwaysOnTop: on X11 it makes a new native window, which the window
    // manager activates, and so the host would be in front again at the next tick.
    if (auto* peer = window->getPeer())
        platform::keepAbove (*peer, isForeground());
}

} // namespace oq
