/*
 * Draws the names of a round's models on one line and offers the round's plan as a tooltip and as
 * text to copy with a click. The enclosing component fills in the names and planText and asks for
 * a repaint; buildText() reads the names at each paint. Tooltip and click share their conditions:
 * a plan, an orchestrator name and a position in the top 16 pixels.
 */
#include "window/RoundComponent.h"

#include "platform/Typefaces.h"
#include "window/BaseLookAndFeel.h"
#include "window/ColourLookup.h"
#include "window/PageTooltipWindow.h"

namespace oq
{

namespace
{
    constexpr int clickableHeight = 16;
} // namespace

RoundComponent::DescriptionComponent::ModelInfoComponent::ModelInfoComponent() = default;

juce::AttributedString RoundComponent::DescriptionComponent::ModelInfoComponent::buildText() const
{
    auto* baseLookAndFeel = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel());
    const auto regularFont = baseLookAndFeel != nullptr ? baseLookAndFeel->getRegularFont().withHeight (10.0f)
                                                        : juce::Font (12.0f);
    const juce::Font emojiFont (platform::emojiTypefaceName(), 12.0f, juce::Font::plain);
    const auto colour = lookUpColour (*this, juce::Label::textColourId, false);

    juce::AttributedString text;
    auto any = false;

    const std::pair<const char*, const juce::String*> pairs[] {
        { "\xf0\x9f\xa7\xa0", &orchestratorName },
        { "\xf0\x9f\x8f\x8b\xef\xb8\x8f", &workerName },
        { "\xe2\x9c\x8d\xef\xb8\x8f", &descriptionName },
    };

    // An empty name drops out together with its symbol, and the gap goes only between shown pairs,
    // so a lone worker name starts at the left edge.
    for (const auto& [emoji, name] : pairs)
    {
        if (name->isEmpty())
            continue;

        if (any)
            text.append ("   ", regularFont, colour);

        // The symbol is appended apart from its name because it needs its own font. The literals
        // hold UTF-8 bytes beyond ASCII, hence fromUTF8().
        text.append (juce::String::fromUTF8 (emoji), emojiFont, colour);
        text.append (" " + *name, regularFont, colour);
        any = true;
    }

    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::none);
    return text;
}

void RoundComponent::DescriptionComponent::ModelInfoComponent::paint (juce::Graphics& g)
{
    const auto text = buildText();

    if (text.getNumAttributes() > 0)
        text.draw (g, getLocalBounds().toFloat());
}

juce::String RoundComponent::DescriptionComponent::ModelInfoComponent::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String RoundComponent::DescriptionComponent::ModelInfoComponent::getTooltipAt (juce::Point<int> position) const
{
    if (planText.isNotEmpty() && orchestratorName.isNotEmpty() && position.y <= clickableHeight)
        return planText;

    return {};
}

void RoundComponent::DescriptionComponent::ModelInfoComponent::mouseUp (const juce::MouseEvent& event)
{
    // A drag doesn't count as a click. A click at y = 16 still copies, one at 17 doesn't.
    if (event.mouseWasDraggedSinceMouseDown() || event.y > clickableHeight || planText.isEmpty()
        || orchestratorName.isEmpty())
        return;

    juce::SystemClipboard::copyTextToClipboard (planText);
    if (auto* tooltipWindow = PageTooltipWindow::findFor (*this))
    {
        tooltipWindow->displayTip (event.getScreenPosition(), "copied to clipboard");
        shownTip = tooltipWindow;
        startTimer (1500);
    }
}

void RoundComponent::DescriptionComponent::ModelInfoComponent::timerCallback()
{
    // The timer would repeat, so it is stopped at its first tick: the tip is hidden once, 1.5
    // seconds after the last copy.
    stopTimer();

    if (auto* tooltipWindow = shownTip.getComponent())
        tooltipWindow->hideTip();
}

} // namespace oq
