#include "XRequestCount.h"

// Xlib's declarations come with JUCE's X11 helpers; they stay out of files with gtest,
// whose internal::None Xlib's None macro would break.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace oqtest
{

unsigned long xRequestsSent()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return NextRequest (display) - 1;
}

} // namespace oqtest
