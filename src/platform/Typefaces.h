#pragma once

#include <juce_core/juce_core.h>

namespace oq::platform
{

/** The typeface that draws emoji: "Segoe UI Emoji" on Windows; elsewhere "Symbola"
    (Debian's fonts-symbola), whose outline glyphs JUCE can render, unlike colour-bitmap
    emoji fonts. Any thread.
*/
juce::String emojiTypefaceName();

/** The face that stands for JUCE's default sans-serif in the window: "Verdana" on
    Windows, "DejaVu Sans" (fonts-dejavu-core) elsewhere, so that text metrics do not
    depend on which other sans-serif fonts a machine has. Any thread.
*/
juce::String defaultSansSerifTypefaceName();

} // namespace oq::platform
