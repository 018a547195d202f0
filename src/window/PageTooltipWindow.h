#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** Every assistant window shows its tips in a tooltip window of its own, a child of its
    chat page: a tooltip window with a parent serves only the components of its own native
    window, so with two plug-in instances each window's tips stay in that window.
*/
namespace PageTooltipWindow
{
    /** The delay before a tip shows. */
    inline constexpr int delayMs = 700;

    /** The tooltip window of the page that holds component: the TooltipWindow child of
        its nearest ancestor (the component itself included) that has one; null when
        none has. Message thread. */
    juce::TooltipWindow* findFor (juce::Component& component);
} // namespace PageTooltipWindow

} // namespace oq
