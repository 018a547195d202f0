/*
 * Walks from a component up through its parents and returns the first tooltip window among the
 * direct children at each level.
 */
#include "window/PageTooltipWindow.h"

namespace oq
{

juce::TooltipWindow* PageTooltipWindow::findFor (juce::Component& component)
{
    for (auto* holder = &component; holder != nullptr; holder = holder->getParentComponent())
        for (auto* child : holder->getChildren())
            if (auto* tooltipWindow = dynamic_cast<juce::TooltipWindow*> (child))
                return tooltipWindow;

    return nullptr;
}

} // namespace oq
