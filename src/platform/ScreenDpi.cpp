/*
 * Derives a window's DPI from the display that its bounds fall on.
 */
#include "platform/ScreenDpi.h"

#include <cmath>

namespace oq::platform
{

std::optional<double> getWindowDpi (juce::ComponentPeer& peer)
{
    if (peer.getNativeHandle() == nullptr)
        return {};

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (peer.getBounds());

    if (display == nullptr || ! (display->dpi > 0.0))
        return {};

    // 144 dpi gives 1.5, rounded to 2, so 192; 120 gives 96, as does anything lower.
    return 96.0 * std::max (1.0, std::round (display->dpi / 96.0));
}

} // namespace oq::platform
