#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** A look-and-feel that hands out the program's typeface. Components that need it check
    that their look-and-feel is a BaseLookAndFeel. Message thread.
*/
class BaseLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** The regular face; the reference lives as long as the look-and-feel. */
    virtual const juce::Font& getRegularFont() = 0;

    /** The bold face; the reference lives as long as the look-and-feel. */
    virtual const juce::Font& getBoldFont() = 0;
};

} // namespace oq
