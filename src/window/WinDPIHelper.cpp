/*
 * Converts physical pixels to a component's bounds through the scale of its window.
 * getScaleForWindow asks an installed lookup first and the real screen otherwise, and
 * setScaledBounds feeds the result to scaledBounds.
 */
#include "window/WinDPIHelper.h"

#include "platform/ScreenDpi.h"

namespace WinDPIHelper
{
namespace
{
    std::function<float (juce::Component*)>& scaleLookup()
    {
        static std::function<float (juce::Component*)> lookup;
        return lookup;
    }

    float lookUpScreenScale (juce::Component* component)
    {
        if (component == nullptr)
            return 1.0f;

        auto* peer = component->getPeer();

        if (peer == nullptr)
            return 1.0f;

        if (const auto dpi = oq::platform::getWindowDpi (*peer))
            return (float) (*dpi / 96.0);

        return 1.0f;
    }
} // namespace

float getScaleForWindow (juce::Component* component)
{
    if (const auto& lookup = scaleLookup())
        return lookup (component);

    return lookUpScreenScale (component);
}

juce::Rectangle<int> scaledBounds (float scale, int x, int y, int width, int height)
{
    // At scale 1.5 a value of 101 becomes 67, and -101 becomes -67. A scale of 0 is raised to
    // 0.25, so the division has a nonzero divisor.
    const auto s = (double) juce::jlimit (0.25f, 8.0f, scale);
    const auto divide = [s] (int value) { return (int) (value / s); };
    return { divide (x), divide (y), divide (width), divide (height) };
}

void setScaledBounds (juce::Component& component, int x, int y, int width, int height)
{
    component.setBounds (scaledBounds (getScaleForWindow (&component), x, y, width, height));
}

bool isApplicableScale (float scale)
{
    // Both limits are excluded here, although scaledBounds accepts them; NaN fails both
    // comparisons.
    return scale > 0.25f && scale < 8.0f;
}

void setScaleLookup (std::function<float (juce::Component*)> lookup)
{
    scaleLookup() = std::move (lookup);
}

} // namespace WinDPIHelper
