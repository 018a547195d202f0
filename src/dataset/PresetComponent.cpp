/*
 * Shows one preset as a table row of a selector and three labels. Clicks pass through these
 * children to the row, which reports them with the modifier keys and leaves the selection alone.
 * When the preset's flag changes, presetSelectionChanged updates the selector and the text
 * colours. Column widths come from outside through setColumnWidths, and getPreferredColumnWidths
 * tells what this row would need.
 */
#include "dataset/PresetComponent.h"

#include "window/BaseLookAndFeel.h"
#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"
#include "window/Palette.h"

namespace oq
{

// The preset must not be null. The labels read from the member because the parameter is empty
// after the move, which requires the member to be initialised before them.
PresetComponent::PresetComponent (std::shared_ptr<Preset> presetToShow, int gap)
    : preset (std::move (presetToShow)),
      columnGap (gap),
      idLabel ("ID", preset->getId()),
      nameLabel ("NAME", preset->getName()),
      authorLabel ("AUTHOR", preset->getAuthor())
{
    selector.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (selector);

    for (auto* label : labels)
    {
        label->setInterceptsMouseClicks (false, false);
        // A minimum scale of 1 keeps long texts from being squeezed to fit their column.
        label->setMinimumHorizontalScale (1.0f);
        label->setJustificationType (label == &idLabel ? juce::Justification::centredRight
                                                       : juce::Justification::centredLeft);
        label->setColour (juce::Label::backgroundColourId, Palette::surface.withAlpha (0.5f));
        addAndMakeVisible (*label);
    }

    preset->addListener (this);
    updateLook();
}

PresetComponent::~PresetComponent()
{
    preset->removeListener (this);
}

void PresetComponent::addListener (Listener* listener)
{
    listeners.add (listener);
}

void PresetComponent::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void PresetComponent::setColumnWidths (int idWidth, int nameWidth, int authorWidth)
{
    columnWidths = { idWidth, nameWidth, authorWidth };
    // New column widths leave the row's own bounds as they are, so the layout has to be run by
    // hand.
    resized();
}

std::array<int, 3> PresetComponent::getPreferredColumnWidths()
{
    auto& look = getLookAndFeel();
    const auto preferred = [&] (juce::Label& label, int padding)
    {
        const auto border = label.getBorderSize();
        return look.getLabelFont (label).getStringWidth (label.getText())
             + border.getLeft() + border.getRight() + padding;
    };

    // The padding matches what resized takes away: a whole gap from the ID and NAME columns, half
    // a gap from AUTHOR. With a gap of 10, an id of 50 pixels and borders of 5 on each side ask
    // for 70, and the label gets 60.
    return { preferred (idLabel, columnGap), preferred (nameLabel, columnGap), preferred (authorLabel, columnGap / 2) };
}

void PresetComponent::resized()
{
    const auto halfGap = columnGap / 2;
    const auto height = getHeight();
    // The first 20 pixels belong to the selector. With a gap of 10 and columns of 40 and 100, the
    // ID label spans 25 to 55, NAME 65 to 155, and AUTHOR runs from 165 to the row's end.
    const auto nameX = columnWidths[0] + halfGap + 20;
    const auto authorX = columnWidths[0] + columnWidths[1] + halfGap + 20;

    selector.setBounds (0, 0, 20 - halfGap, height);
    idLabel.setBounds (halfGap + 20, 0, columnWidths[0] - columnGap, height);
    nameLabel.setBounds (nameX, 0, columnWidths[1] - columnGap, height);
    authorLabel.setBounds (authorX, 0, getWidth() - authorX, height);
}

void PresetComponent::lookAndFeelChanged()
{
    updateLook();
}

void PresetComponent::mouseUp (const juce::MouseEvent& event)
{
    // A release that ends a drag does not count as a click.
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    const auto modifiers = event.mods;
    listeners.call ([this, modifiers] (Listener& l) { l.presetClicked (*this, modifiers); });
}

void PresetComponent::presetSelectionChanged (Preset&)
{
    updateLook();
}

void PresetComponent::updateLook()
{
    const auto selected = preset->isSelected();
    const auto textColour = lookUpColour (*this, selected ? OqLookAndFeel::presetSelectedTextColourId
                                                          : OqLookAndFeel::presetTextColourId, true);
    auto* programLook = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel());

    selector.setState (selected ? 1 : 0);

    for (auto* label : labels)
    {
        // Under a look that is no BaseLookAndFeel the labels keep their font and only the colour
        // follows the selection.
        if (programLook != nullptr)
            label->setFont (programLook->getRegularFont().withPointHeight (11.0f));

        label->setColour (juce::Label::textColourId, textColour);
    }
}

} // namespace oq
