/*
 * Edits a dataset's name and description in a form whose text makes a round trip. Typing reaches
 * textEditorTextChanged, which hands the editor's text to the model; the model's notification then
 * leads to refresh, which writes back the kept texts, the counts and the state of NEXT. The page
 * listens to the model from the end of its constructor until its destructor.
 */
#include "dataset/DatasetInfoPage.h"

#include "dataset/WizardPageLayout.h"
#include "window/BaseLookAndFeel.h"
#include "window/Palette.h"

namespace oq
{

DatasetInfoPage::DatasetInfoPage (DatasetInfoModel& modelToShow)
    : model (modelToShow)
{
    setWantsKeyboardFocus (true);

    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    title.setText (makeWizardTitle (2, ": Provide dataset info"), juce::dontSendNotification);
    addAndMakeVisible (title);

    for (auto* caption : { &nameCaption, &descriptionCaption })
    {
        caption->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*caption);
    }

    descriptionEditor.setMultiLine (true, true);

    for (auto* editor : { &nameEditor, &descriptionEditor })
    {
        editor->setColour (juce::TextEditor::outlineColourId, Palette::promptBubble);
        editor->addListener (this);
        addAndMakeVisible (*editor);
    }

    for (auto* count : { &nameCount, &descriptionCount })
    {
        count->setJustificationType (juce::Justification::centredRight);
        // The counts lie on top of the editors, so clicks have to pass through them to the text
        // below.
        count->setInterceptsMouseClicks (false, false);
        count->setColour (juce::Label::textColourId, Palette::orange);
        addAndMakeVisible (*count);
    }

    for (auto* button : { &backButton, &exitButton, &nextButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    applyLook();
    model.addListener (this);
    refresh();
}

DatasetInfoPage::~DatasetInfoPage()
{
    model.removeListener (this);
}

void DatasetInfoPage::resized()
{
    const WizardPageLayout layout (getLocalBounds());
    const auto& body = layout.body;
    // The form is 300 wide and 196 high, as the description editor starts at 96 and is 100 tall.
    // In a body of 500 by 300 it begins 100 from the left and 52 from the top.
    const auto origin = body.getPosition() + juce::Point<int> ((body.getWidth() - 300) / 2, (body.getHeight() - 196) / 2);
    const auto place = [origin] (juce::Component& component, int x, int y, int width, int height)
    {
        component.setBounds (origin.x + x, origin.y + y, width, height);
    };

    title.setBounds (layout.title);
    place (nameCaption, 0, 0, 300, 20);
    place (nameEditor, 0, 20, 300, 24);
    // The strip is cut from a copy of the bounds: the editor keeps its full width and the count
    // covers its last 30 pixels.
    nameCount.setBounds (nameEditor.getBounds().removeFromRight (30));
    place (descriptionCaption, 0, 76, 300, 20);
    place (descriptionEditor, 0, 96, 300, 100);
    descriptionCount.setBounds (descriptionEditor.getBounds().removeFromRight (40).removeFromBottom (20));

    exitButton.setBounds (layout.leftButton());
    backButton.setBounds (layout.backButton());
    nextButton.setBounds (layout.forwardButton());
}

void DatasetInfoPage::lookAndFeelChanged()
{
    applyLook();
}

void DatasetInfoPage::infoChanged()
{
    refresh();
}

void DatasetInfoPage::buttonClicked (juce::Button* button)
{
    if (button == &exitButton)
        model.cancel();
    else if (button == &backButton)
        model.previousStep();
    else if (button == &nextButton)
        model.nextStep();
}

void DatasetInfoPage::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        model.setName (editor.getText());
    else
        model.setDescription (editor.getText());
}

void DatasetInfoPage::applyLook()
{
    // The regular font comes from BaseLookAndFeel; under another look the editors keep the fonts
    // they have.
    auto* programLook = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel());

    if (programLook == nullptr)
        return;

    const auto font = programLook->getRegularFont().withHeight (12.0f);

    for (auto* editor : { &nameEditor, &descriptionEditor })
    {
        // setFont serves text inserted later, applyFontToAllText the text already in the editor.
        // Both are needed when the look changes after something was typed.
        editor->setFont (font);
        editor->applyFontToAllText (font);
    }
}

void DatasetInfoPage::refresh()
{
    // Passing false keeps the editors from reporting this text as typing. Otherwise each write
    // would go to the model, which notifies on every set, and come back here without end.
    nameEditor.setText (model.getName(), false);
    descriptionEditor.setText (model.getDescription(), false);
    nameCount.setText (juce::String (model.getRemainingNameCharacters()), juce::dontSendNotification);
    descriptionCount.setText (juce::String (model.getRemainingDescriptionCharacters()), juce::dontSendNotification);
    nextButton.setEnabled (model.canProceed());
}

} // namespace oq
