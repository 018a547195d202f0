#pragma once

#include <juce_graphics/juce_graphics.h>

namespace oq
{

/** The frame every wizard page shares: the title at the top, the button row at the
    bottom and the page's body between them, 16 px from each. Pure geometry; any thread.
*/
struct WizardPageLayout
{
    static constexpr int rowHeight = 20;
    static constexpr int gap = 16;
    static constexpr int buttonWidth = 60;

    explicit WizardPageLayout (juce::Rectangle<int> pageBounds);

    juce::Rectangle<int> title, body, buttonRow;

    /** The button at the left end of the button row. */
    juce::Rectangle<int> leftButton() const;

    /** The forward button at the right end of the button row. */
    juce::Rectangle<int> forwardButton() const;

    /** The back button, ending 16 px left of the forward button. */
    juce::Rectangle<int> backButton() const;
};

/** A page title: "[", the step number, "/4]" and the text after the bracket. */
juce::String makeWizardTitle (int stepNumber, const juce::String& text);

} // namespace oq
