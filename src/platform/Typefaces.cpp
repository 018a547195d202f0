/*
 * Picks fixed typeface names by platform at compile time; whether the font is installed is not
 * checked.
 */
#include "platform/Typefaces.h"

namespace oq::platform
{

juce::String emojiTypefaceName()
{
   #if JUCE_WINDOWS
    return "Segoe UI Emoji";
   #else
    return "Symbola";
   #endif
}

juce::String defaultSansSerifTypefaceName()
{
   #if JUCE_WINDOWS
    return "Verdana";
   #else
    return "DejaVu Sans";
   #endif
}

} // namespace oq::platform
