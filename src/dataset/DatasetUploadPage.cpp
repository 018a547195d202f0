/*
 * Shows an upload as waiting, failed or succeeded, a choice refresh makes from the model's error
 * and id alone. Each notification of the model runs refresh, which sets texts, colours and
 * visibility and then calls layoutBody, because the position of the rows depends on the outcome.
 * The buttons call the model, except the copy button, which fills the clipboard and starts the id
 * label's confirmation. That label keeps the id aside while a timer runs, then shows it again.
 */
#include "dataset/DatasetUploadPage.h"

#include "dataset/WizardPageLayout.h"
#include "window/OqLookAndFeel.h"
#include "window/Palette.h"

namespace oq
{

DatasetUploadPage::DatasetIdLabel::DatasetIdLabel()
    : juce::Label ("datasetId")
{
    // Laid out exactly as wide as the id's text, so no border may take from it.
    setBorderSize ({});
}

void DatasetUploadPage::DatasetIdLabel::showCopiedConfirmation()
{
    if (showingConfirmation)
        return;

    // Raised before setText, which calls textWasChanged: with the flag still down, "COPIED" would
    // be saved as the text to restore.
    showingConfirmation = true;
    setText ("COPIED", juce::dontSendNotification);
    setColour (textColourId, Palette::accent);
    startTimer (2000);
}

void DatasetUploadPage::DatasetIdLabel::timerCallback()
{
    setText (savedText, juce::dontSendNotification);
    setColour (textColourId, Palette::accent);
    showingConfirmation = false;
    // A juce::Timer repeats until it is stopped, and one call is enough to end the confirmation.
    stopTimer();
}

void DatasetUploadPage::DatasetIdLabel::textWasChanged()
{
    if (! showingConfirmation)
        savedText = getText();
}

DatasetUploadPage::DatasetUploadPage (DatasetUploadModel& modelToShow)
    : model (modelToShow)
{
    setWantsKeyboardFocus (true);

    title.setJustificationType (juce::Justification::centred);
    title.setText (makeWizardTitle (4, ": Upload dataset"), juce::dontSendNotification);
    addAndMakeVisible (title);

    // All three start hidden and refresh shows what the state needs; only the status is visible in
    // every state. The cast gives the list a single pointer type.
    for (auto* label : { &status, &caption, static_cast<juce::Label*> (&datasetIdLabel) })
    {
        label->setJustificationType (juce::Justification::centred);
        addChildComponent (*label);
    }

    status.setVisible (true);
    copyButton.setColour (OqLookAndFeel::iconColourId, Palette::accent.withAlpha (0.5f));
    copyButton.addListener (this);
    addChildComponent (copyButton);

    for (auto* button : { &exitButton, &retryButton, &doneButton })
    {
        button->addListener (this);
        addChildComponent (*button);
    }

    model.addListener (this);
    refresh();
}

DatasetUploadPage::~DatasetUploadPage()
{
    model.removeListener (this);
}

void DatasetUploadPage::resized()
{
    const WizardPageLayout layout (getLocalBounds());

    title.setBounds (layout.title);
    exitButton.setBounds (layout.leftButton());
    retryButton.setBounds (layout.forwardButton());
    // RETRY and DONE can share one place because refresh shows RETRY only with an error and DONE
    // only without one.
    doneButton.setBounds (layout.forwardButton());
    layoutBody();
}

void DatasetUploadPage::uploadChanged()
{
    refresh();
}

void DatasetUploadPage::buttonClicked (juce::Button* button)
{
    if (button == &exitButton)
    {
        model.cancel();
    }
    else if (button == &retryButton)
    {
        model.upload();
    }
    else if (button == &doneButton)
    {
        model.nextStep();
    }
    else if (button == &copyButton)
    {
        // The id is taken from the model because the label may be reading "COPIED" at this moment.
        juce::SystemClipboard::copyTextToClipboard (model.getDatasetId());
        datasetIdLabel.showCopiedConfirmation();
    }
}

void DatasetUploadPage::refresh()
{
    const auto& error = model.getError();
    const auto& datasetId = model.getDatasetId();
    const auto hasId = datasetId.isNotEmpty();

    // The error is looked at first. With neither an error nor an id the page reads as uploading,
    // whatever isUploading() says.
    if (error.isNotEmpty())
    {
        status.setText ("Error:" + error, juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, Palette::negative);
    }
    else
    {
        status.setText (hasId ? "Uploaded successfully." : "Uploading...", juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, Palette::accent);
    }

    exitButton.setVisible (! hasId);
    retryButton.setVisible (error.isNotEmpty());
    doneButton.setVisible (error.isEmpty() && hasId);

    datasetIdLabel.setText (datasetId, juce::dontSendNotification);

    for (auto* component : { static_cast<juce::Component*> (&caption), static_cast<juce::Component*> (&datasetIdLabel),
                             static_cast<juce::Component*> (&copyButton) })
        component->setVisible (hasId);

    layoutBody();
}

void DatasetUploadPage::layoutBody()
{
    const auto body = WizardPageLayout (getLocalBounds()).body;
    const auto hasId = model.getDatasetId().isNotEmpty();
    // With an id, three rows of 20 pixels are centred as a block. Without one only the status row
    // shows, and the extra 40 moves it to the middle: in a body 200 high it starts at 70 with an
    // id and at 90 without.
    const auto statusY = body.getY() + (hasId ? (body.getHeight() - 60) / 2 : (body.getHeight() + 40 - 60) / 2);
    // Measured on the model's id rather than the label's text, so a layout during the confirmation
    // keeps the id's width.
    const auto idWidth = getLookAndFeel().getLabelFont (datasetIdLabel).getStringWidth (model.getDatasetId());

    status.setBounds (body.getX(), statusY, body.getWidth(), 20);
    caption.setBounds (body.getX(), statusY + 20, body.getWidth(), hasId ? 20 : 0);
    // The id alone is centred; the copy button is attached to its right edge and does not shift
    // it.
    datasetIdLabel.setBounds (body.getX() + (body.getWidth() - idWidth) / 2, statusY + 40, idWidth, 20);
    copyButton.setBounds (datasetIdLabel.getRight(), datasetIdLabel.getY(), 20, datasetIdLabel.getHeight());
}

} // namespace oq
