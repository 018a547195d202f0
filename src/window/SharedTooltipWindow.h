#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace oq
{

/** The one tooltip window that the assistant's views share, without a parent component
    and with 700 ms before a tip shows. It is made on the first call and lives while some
    caller holds it; the next call after the last holder let go makes a new one.
    Message thread (the window is a component); the lookup itself takes a lock.
*/
std::shared_ptr<juce::TooltipWindow> getSharedTooltipWindow();

} // namespace oq
