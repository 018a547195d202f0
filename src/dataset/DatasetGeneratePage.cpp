/*
 * Shows a generation run as a growing column of log labels, with a title that counts progress and
 * buttons that suit the run's state. Each model notification leads to refresh, which adds labels
 * only for log lines not yet shown, or starts over when the shown lines no longer match the log.
 * logLabels and shownLines grow and are cleared together, so index i in both stands for line i of
 * the log.
 */
#include "dataset/DatasetGeneratePage.h"

#include "dataset/WizardPageLayout.h"
#include "window/Palette.h"

namespace oq
{

namespace
{
    constexpr int labelHeight = 20;
    constexpr int labelPitch = 22;

    juce::String makeTitle (const DatasetGenerateModel& model)
    {
        const auto [done, total] = model.getProgress();
        auto text = juce::String (": Generate examples ");

        // With 3 of 12 done the title ends in "(3 out of 12)"; the count disappears once all are
        // done or an error is set.
        if (done != total && model.getError().isEmpty())
            text << "(" << done << " out of " << total << ")";

        return makeWizardTitle (3, text);
    }

    // A preset without an id often has no name either.
    juce::String presetNameOf (const GenerationLogLine& line)
    {
        return line.text.isNotEmpty() ? line.text : juce::String ("UNNAMED PRESET");
    }
} // namespace

DatasetGeneratePage::DatasetGeneratePage (DatasetGenerateModel& modelToShow)
    : model (modelToShow)
{
    setWantsKeyboardFocus (true);

    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (title);

    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (10);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId, Palette::surface);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, Palette::accent);
    addAndMakeVisible (viewport);

    // Added hidden; refresh decides which of them to show.
    for (auto* button : { &stopButton, &backButton, &uploadButton })
    {
        button->addListener (this);
        addChildComponent (*button);
    }

    model.addListener (this);
    refresh();
}

DatasetGeneratePage::~DatasetGeneratePage()
{
    model.removeListener (this);
}

void DatasetGeneratePage::resized()
{
    const WizardPageLayout layout (getLocalBounds());

    title.setBounds (layout.title);
    viewport.setBounds (layout.body);
    // The stop and back buttons share one place, since refresh shows only one of them at a time.
    stopButton.setBounds (layout.backButton());
    backButton.setBounds (layout.backButton());
    uploadButton.setBounds (layout.forwardButton());

    const auto width = viewport.getWidth();

    for (auto& label : logLabels)
        label->setSize (width, labelHeight);

    // The pitch includes a gap of 2 that the last label does not need: five labels take 5 * 22 - 2
    // = 108, the bottom of the fifth.
    list.setSize (width, logLabels.empty() ? 0 : labelPitch * (int) logLabels.size() - 2);
}

void DatasetGeneratePage::generationChanged()
{
    refresh();
}

void DatasetGeneratePage::buttonClicked (juce::Button* button)
{
    if (button == &stopButton)
        model.stopGeneration();
    else if (button == &backButton)
        model.previousStep();
    else if (button == &uploadButton)
        model.nextStep();
}

void DatasetGeneratePage::refresh()
{
    const auto& log = model.getLog();

    if (! showsLinesOfCurrentLog())
    {
        logLabels.clear();
        shownLines.clear();
        list.setSize (viewport.getWidth(), 0);
    }

    for (auto i = logLabels.size(); i < log.size(); ++i)
        appendLogLabel (log[i]);

    title.setText (makeTitle (model), juce::dontSendNotification);

    const auto running = model.isRunning();
    stopButton.setVisible (running);
    backButton.setVisible (! running);
    uploadButton.setVisible (true);
    uploadButton.setEnabled (model.canProceed());
}

// A new run empties the log without telling the page, so a line shown at a position the
// new run has reached again can belong to the run before.
bool DatasetGeneratePage::showsLinesOfCurrentLog() const
{
    const auto& log = model.getLog();

    // A log shorter than what is shown has been emptied since. Returning here also keeps the index
    // used below inside the log.
    if (log.size() < shownLines.size())
        return false;

    if (shownLines.empty())
        return true;

    const auto& lastShown = shownLines.back();
    const auto& current = log[shownLines.size() - 1];
    return lastShown.kind == current.kind && lastShown.text == current.text;
}

void DatasetGeneratePage::appendLogLabel (const GenerationLogLine& line)
{
    auto label = std::make_unique<juce::Label>();
    label->setColour (juce::Label::backgroundColourId, Palette::surface);

    // The closing lines have fixed wording here and do not use line.text; the success, failure and
    // skip lines take the preset's name from it.
    switch (line.kind)
    {
        case GenerationLogKind::exampleGenerated:
            label->setText (line.text, juce::dontSendNotification);
            label->setAlpha (0.7f);
            break;

        case GenerationLogKind::exampleFailed:
            label->setText (line.text + " FAILED!", juce::dontSendNotification);
            label->setColour (juce::Label::textColourId, Palette::negative);
            break;

        case GenerationLogKind::generationCancelled:
            label->setText ("CANCELLED", juce::dontSendNotification);
            label->setColour (juce::Label::textColourId, Palette::negative);
            break;

        case GenerationLogKind::allExamplesGenerated:
            label->setText ("ALL EXAMPLES GENERATED SUCCESSFULLY", juce::dontSendNotification);
            break;

        case GenerationLogKind::presetWithoutId:
            label->setText (presetNameOf (line) + " SKIPPED: NO ID", juce::dontSendNotification);
            label->setColour (juce::Label::textColourId, Palette::negative);
            break;

        case GenerationLogKind::presetWithRepeatedId:
            label->setText (presetNameOf (line) + " SKIPPED: ID OF MORE THAN ONE PRESET", juce::dontSendNotification);
            label->setColour (juce::Label::textColourId, Palette::negative);
            break;

        case GenerationLogKind::noExamplesGenerated:
            label->setText ("NO EXAMPLES GENERATED", juce::dontSendNotification);
            label->setColour (juce::Label::textColourId, Palette::negative);
            break;
    }

    // logLabels does not hold the new label yet, so its size is the new row: the third label gets
    // y = 2 * 22 = 44.
    label->setBounds (0, labelPitch * (int) logLabels.size(), list.getWidth(), labelHeight);
    list.addAndMakeVisible (*label);
    // Has to come before the scroll below, which works from the list's height.
    list.setSize (list.getWidth(), label->getBottom());
    logLabels.push_back (std::move (label));
    shownLines.push_back (line);
    // Scrolls to the newest line. With a list 218 high and 100 visible the view starts at 118; a
    // list shorter than the view gives a negative difference, which jmax turns into 0.
    viewport.setViewPosition (0, juce::jmax (0, list.getHeight() - viewport.getMaximumVisibleHeight()));
}

} // namespace oq
