#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** A component that reports the height it needs at its current width. Containers set
    a child's width, read getIntrinsicHeight, then give the child that height.
    Message thread.
*/
class IntrinsicHeightComponent : public juce::Component
{
public:
    /** The height in pixels needed at the current width. */
    virtual int getIntrinsicHeight() = 0;
};

} // namespace oq
