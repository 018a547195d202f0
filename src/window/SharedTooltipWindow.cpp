/*
 * Hands out one shared tooltip window through a static weak pointer, so the static itself doesn't
 * keep the window alive.
 */
#include "window/SharedTooltipWindow.h"

namespace oq
{

std::shared_ptr<juce::TooltipWindow> getSharedTooltipWindow()
{
    static juce::SpinLock lock;
    static std::weak_ptr<juce::TooltipWindow> shared;

    const juce::SpinLock::ScopedLockType scope (lock);

    if (auto window = shared.lock())
        return window;

    auto window = std::make_shared<juce::TooltipWindow> (nullptr, 700);
    shared = window;
    return window;
}

} // namespace oq
