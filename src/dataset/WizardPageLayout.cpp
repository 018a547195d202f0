/*
 * Carves a page rectangle into title, body and button row, and works out the button rectangles
 * from that row when asked.
 */
#include "dataset/WizardPageLayout.h"

namespace oq
{

WizardPageLayout::WizardPageLayout (juce::Rectangle<int> pageBounds)
{
    // Each call cuts its strip off pageBounds, so the order sets the layout: a page 200 high
    // leaves a body of 200 - 2 * (20 + 16) = 128.
    title = pageBounds.removeFromTop (rowHeight);
    pageBounds.removeFromTop (gap);
    buttonRow = pageBounds.removeFromBottom (rowHeight);
    pageBounds.removeFromBottom (gap);
    body = pageBounds;
}

juce::Rectangle<int> WizardPageLayout::leftButton() const
{
    return buttonRow.withWidth (buttonWidth);
}

juce::Rectangle<int> WizardPageLayout::forwardButton() const
{
    return buttonRow.withLeft (buttonRow.getRight() - buttonWidth);
}

juce::Rectangle<int> WizardPageLayout::backButton() const
{
    return forwardButton().translated (-(buttonWidth + gap), 0);
}

juce::String makeWizardTitle (int stepNumber, const juce::String& text)
{
    return "[" + juce::String (stepNumber) + "/4]" + text;
}

} // namespace oq
