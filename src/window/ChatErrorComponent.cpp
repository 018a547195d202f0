#include "window/ChatComponent.h"

namespace oq
{

ChatComponent::ErrorComponent::ErrorComponent()
{
    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (closeButton);
}

void ChatComponent::ErrorComponent::resized()
{
    const auto textWidth = getWidth() - 80;

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (label.getFont(), label.getText(), 0.0f, 0.0f, (float) textWidth, label.getJustificationType());
    const auto textHeight = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getHeight());

    label.setBounds (40, (getHeight() - textHeight) / 2, textWidth, textHeight);
    closeButton.setBounds ((getWidth() - 50) / 2, label.getBottom() + 12, 50, 20);
}

} // namespace oq
