/*
 * Lays out the error strip, with the wrapped message centred vertically and CLOSE 12 pixels below
 * it.
 */
#include "window/ChatComponent.h"

#include "window/WrappedTextHeight.h"

namespace oq
{

ChatComponent::ErrorComponent::ErrorComponent()
{
    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    setTextWraps (label);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (closeButton);
}

void ChatComponent::ErrorComponent::resized()
{
    const auto textWidth = getWidth() - 80;

    // The height follows from the wrapped text at this width, so it is measured before the label
    // can be centred. A strip 400 wide leaves 320 for text.
    const auto textHeight = labelHeightFor (label, textWidth);

    label.setBounds (40, (getHeight() - textHeight) / 2, textWidth, textHeight);
    closeButton.setBounds ((getWidth() - 50) / 2, label.getBottom() + 12, 50, 20);
}

} // namespace oq
