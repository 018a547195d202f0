#include "window/ForegroundAlwaysOnTop.h"

#include "platform/ForegroundProcess.h"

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
    window->setAlwaysOnTop (isForeground());
}

} // namespace oq
