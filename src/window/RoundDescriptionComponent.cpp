/*
 * Shows a round's description with its status text, error controls and action buttons.
 * updateStatus() is the centre: it reads the round and the conversation afresh, decides which
 * controls show, picks the text and starts or stops the timer. The round and error callbacks lead
 * there, and timerCallback() then animates the chosen text with dots. resized() places whatever
 * updateStatus() made visible and stores the height that getIntrinsicHeight() reports, so a change
 * of visibility needs a new layout. buttonClicked() passes each action on to the conversation, the
 * round or the server.
 */
#include "window/RoundComponent.h"

#include "assistant/OqAssistantServer.h"
#include "service/ServiceRecords.h"
#include "window/IconImages.h"
#include "window/OqLookAndFeel.h"

#include <OqResources.h>

namespace oq
{

// Indexed by statusIndex, which starts at 0 and stops at 2, so the array's size and the limit in
// timerCallback() must change together.
const std::array<const char*, 3> RoundComponent::DescriptionComponent::progressStatusTexts {
    "understanding request", "investigating plug-in parameters", "generating updated settings"
};

namespace
{
    // One tick changes the number of dots, so the cycle of zero to three dots takes four ticks, or
    // 3 seconds.
    constexpr int progressTickMs = 750;

    // The upper end of a JUCE range is exclusive, so a step lasts 5000 to 8999 ms. The change
    // shows at the first tick at or after that time: a drawn 5100 ms ends at about 5250 ms.
    int randomStepDurationMs()
    {
        return juce::Random::getSystemRandom().nextInt (juce::Range<int> (5000, 9000));
    }
} // namespace

// The base is built first and reads roundToShow, which is moved into the member only afterwards.
// Both shared pointers must be set before updateStatus() runs, since it dereferences them.
RoundComponent::DescriptionComponent::DescriptionComponent (RoundComponent& ownerToUse,
                                                            OqAssistantServer& serverToUse,
                                                            std::shared_ptr<ClientConversation> conversationToShow,
                                                            std::shared_ptr<ClientRound> roundToShow,
                                                            bool shouldBeIndented)
    : MessageComponent (roundToShow->getDescription(), shouldBeIndented),
      owner (&ownerToUse),
      server (&serverToUse),
      conversation (std::move (conversationToShow)),
      round (std::move (roundToShow))
{
    // These controls start hidden, and updateStatus() decides what shows. A click doesn't toggle
    // them: the listen button's toggle state mirrors the conversation's head round instead. The
    // error icon gets no listener, as it only carries a tooltip.
    for (auto* button : { &listenButton, &continueButton, &retryButton, &deleteButton, &errorIcon })
    {
        addChildComponent (*button);
        button->setClickingTogglesState (false);

        if (button != &errorIcon)
            button->addListener (this);
    }

    for (auto* button : { &retryTextButton, &cancelButton })
    {
        addChildComponent (*button);
        button->setClickingTogglesState (false);
        button->addListener (this);
    }

    addChildComponent (spinner);
    spinner.setAlpha (0.5f);

    updateStatus();
    listenButton.setToggleState (conversation->getHeadRoundId() == round->getId(), juce::dontSendNotification);
    conversation->addListener (this);
    round->addListener (this);
    addAndMakeVisible (modelInfo);
}

RoundComponent::DescriptionComponent::~DescriptionComponent()
{
    // Both objects are shared and can outlive this component, so it has to leave their listener
    // lists before it goes.
    round->removeListener (this);
    conversation->removeListener (this);
}

void RoundComponent::DescriptionComponent::conversationHeadChanged (ClientConversation*)
{
    // dontSendNotification keeps this from being taken for a click, which would set the head round
    // again.
    listenButton.setToggleState (conversation->getHeadRoundId() == round->getId(), juce::dontSendNotification);
}

void RoundComponent::DescriptionComponent::conversationErrorChanged (ClientConversation*)
{
    updateStatus();
}

void RoundComponent::DescriptionComponent::roundChanged (ClientRound*)
{
    updateStatus();
    // A new state can show or hide controls and change the height of the text, so the owner has to
    // lay out again.
    owner->updateOwnerLayout();
}

// Turns a plan into numbered blocks with a blank line between them. Null entries are skipped
// before the number rises, so a null entry followed by "Filter" with cutoff and resonance gives
// "1. Filter [cutoff, resonance]", with the worker prompt on the next line if there is one. No
// plan gives an empty string.
juce::String RoundComponent::DescriptionComponent::formatPlan (const ClientRound::Plan& plan)
{
    juce::String text;

    if (! plan.has_value())
        return text;

    auto number = 0;

    for (const auto& entry : *plan)
    {
        if (entry == nullptr)
            continue;

        if (text.isNotEmpty())
            text << "\n\n";

        text << ++number << ". " << entry->section;

        if (! entry->parameters.empty())
        {
            juce::StringArray names;

            for (const auto& name : entry->parameters)
                names.add (name);

            text << " [" << names.joinIntoString (", ") << "]";
        }

        if (entry->workerPrompt.isNotEmpty())
            text << "\n" << entry->workerPrompt;
    }

    return text;
}

// Works everything out from the current state, so it doesn't matter which change led here. A round
// that isn't local is either waiting for its description or finished. A local one has failed,
// shows its own text because it isn't the assistant's, or is still being generated.
void RoundComponent::DescriptionComponent::updateStatus()
{
    using Role = ClientRound::Role;

    const auto isLast = conversation->getLastRoundId (true) == round->getId();
    const auto& convError = conversation->getError();
    const auto hasConvError = convError.isNotEmpty();
    const auto& roundError = round->getError();
    const auto hasRoundError = roundError.isNotEmpty();
    const auto hasSettings = round->hasSettings();
    const auto descriptionPending = round->isDescriptionPending();
    const auto isLocal = round->isLocal();
    const auto role = round->getRole();
    const auto generating = conversation->isGenerating();
    const auto fewRoundIds = conversation->getRoundIds().size() <= 1;
    const auto intent = conversation->getIntent();

    setIndented (role == Role::user);

    const auto& names = round->getModelNames();
    modelInfo.orchestratorName = names.orchestrator;
    modelInfo.workerName = names.worker;
    modelInfo.descriptionName = names.description;
    // Only an assistant round offers its plan; an empty text turns off both the tooltip and the
    // copy on click.
    modelInfo.planText = role == Role::assistant ? formatPlan (round->getPlan()) : juce::String();
    modelInfo.repaint();

    // A conversation error is shown on the last round alone, while a round's own error shows
    // wherever that round stands. Rounds of other roles show neither.
    const auto showsError = role == Role::assistant && (hasRoundError || (hasConvError && isLast));
    listenButton.setVisible (hasSettings);
    continueButton.setVisible (! isLocal);
    retryButton.setVisible (! isLocal && isLast && ! generating);
    deleteButton.setVisible (isLocal && ! generating && role == Role::user);
    errorIcon.setVisible (showsError);
    retryTextButton.setVisible (showsError);
    cancelButton.setVisible (role == Role::assistant && hasConvError && isLast);
    spinner.setVisible (! hasConvError && ! hasRoundError
                        && (descriptionPending || (generating && isLocal && role == Role::assistant)));
    // The conversation's error wins when both are set.
    errorIcon.setTooltip (hasConvError ? convError : roundError);

    if (! isLocal)
    {
        if (descriptionPending)
        {
            // The settings are there already, so only the dots move: timerCallback() advances the
            // progress steps for local rounds alone.
            startTimer (progressTickMs);
            setTextAlpha (0.5f);
            showStatus ("settings ready, preparing description");
        }
        else
        {
            stopTimer();
            setTextAlpha (1.0f);
            const auto& text = round->getDescription();
            // An assistant round that is neither local nor pending but has no text counts as a
            // failed description.
            showStatus (role == Role::assistant && text.isEmpty() ? juce::String ("description generation failed") : text);
        }
    }
    else if (role == Role::assistant && (hasRoundError || hasConvError))
    {
        stopProgress();
        setTextAlpha (0.5f);
        showStatus ("settings generation failed");
    }
    else if (role != Role::assistant)
    {
        stopProgress();
        setTextAlpha (1.0f);
        showStatus (round->getDescription());
    }
    else
    {
        // A stepStartMs of 0 means that no step is running. Without this check each update during
        // generation would go back to the first text.
        if (stepStartMs == 0)
            startProgressStep();

        startTimer (progressTickMs);
        setTextAlpha (0.5f);

        // With at most one round id, create gives "generating new sound" and an intent other than
        // modify gives "processing". From two ids on, or for modify, the text at statusIndex is
        // used.
        if (fewRoundIds && intent == ClientConversation::Intent::create)
            showStatus ("generating new sound");
        else if (fewRoundIds && intent != ClientConversation::Intent::modify)
            showStatus ("processing");
        else
            showStatus (progressStatusTexts[(size_t) statusIndex]);
    }
}

// statusText keeps the text without dots or asterisks, so each tick decorates the same base and
// not its own last output.
void RoundComponent::DescriptionComponent::showStatus (const juce::String& text)
{
    statusText = text;
    setText (text);
}

void RoundComponent::DescriptionComponent::startProgressStep()
{
    stepStartMs = clock();
    statusIndex = 0;
    stepDurationMs = randomStepDurationMs();
}

// Clearing stepStartMs lets the next generation begin with the first text and a newly drawn
// duration.
void RoundComponent::DescriptionComponent::stopProgress()
{
    stopTimer();
    stepStartMs = 0;
    statusIndex = 0;
}

void RoundComponent::DescriptionComponent::timerCallback()
{
    dots = dots < 3 ? dots + 1 : 0;

    const auto now = clock();

    // Steps advance only for a local assistant round without errors; otherwise this tick changes
    // just the dots. The next step is timed from this tick, so a late tick shifts the steps after
    // it.
    if (conversation->getError().isEmpty() && round->getError().isEmpty() && round->isLocal()
        && round->getRole() == ClientRound::Role::assistant && stepStartMs > 0 && now - stepStartMs >= stepDurationMs)
    {
        // The last text stays up however long generation takes: from index 2 the limit gives 2
        // again.
        statusIndex = juce::jmin (statusIndex + 1, 2);
        stepStartMs = now;
        stepDurationMs = randomStepDurationMs();
        statusText = progressStatusTexts[(size_t) statusIndex];
    }

    const auto heightBefore = getIntrinsicHeight();
    setText ("*" + statusText + juce::String::repeatedString (".", dots) + "*");

    // The dots can wrap the line at a narrow width.
    if (getIntrinsicHeight() != heightBefore)
        owner->updateOwnerLayout();
}

// The icon images are made for fixed colours, so they are rebuilt when the look changes. The trash
// icon has the error colour where the others have a brighter icon colour, and the error icon uses
// one colour for all three since it isn't clickable.
void RoundComponent::DescriptionComponent::lookAndFeelChanged()
{
    MessageComponent::lookAndFeelChanged();

    auto& theme = getLookAndFeel();
    const auto icon = theme.findColour (OqLookAndFeel::iconColourId);
    const auto highlight = theme.findColour (OqLookAndFeel::iconHighlightColourId);
    const auto error = theme.findColour (OqLookAndFeel::errorColourId);
    const auto over = icon.withMultipliedBrightness (1.2f);

    setIconButtonImages (listenButton, resources::listen_png, resources::listen_pngSize, { icon, over, highlight });
    setIconButtonImages (continueButton, resources::continue_png, resources::continue_pngSize, { icon, over, highlight });
    setIconButtonImages (retryButton, resources::retry_png, resources::retry_pngSize, { icon, over, highlight });
    setIconButtonImages (deleteButton, resources::trash_png, resources::trash_pngSize, { icon, error, highlight });
    setIconButtonImages (errorIcon, resources::error_png, resources::error_pngSize, { error, error, error });
}

// This is the result of the last resized(), so it lags behind a change of text or visibility until
// a layout has run.
int RoundComponent::DescriptionComponent::getIntrinsicHeight()
{
    return intrinsicHeight;
}

// Lays out from the top: the message, the error controls if shown, then one row of icons filled
// from the right. In that row, a is the width still free, and jmin() shrinks an icon's slot to
// what is left. The total goes into intrinsicHeight and the component doesn't resize itself.
void RoundComponent::DescriptionComponent::resized()
{
    MessageComponent::resized();

    auto height = MessageComponent::getIntrinsicHeight();
    const auto width = getWidth();

    if (errorIcon.isVisible())
    {
        // At width 300, a starts at 284, the slot takes 30 and leaves 254, and the 16-pixel icon
        // is centred in the slot at x = 269.
        auto a = width - 16;
        const auto s = juce::jmin (a, 30);
        a -= s;
        errorIcon.setBounds (a + 8 + (s - 16) / 2, (height - 16) / 2, 16, 16);

        if (! round->isLocal())
        {
            // The button sits beside the message: from 254, a gap of 16 leaves 238, and the button
            // starts at 238 - 100 + 8 = 146.
            a -= juce::jmin (a, 16);
            const auto b = juce::jmin (a, 100);
            retryTextButton.setBounds (a - (b + (100 - b) / 2) + 8, (height - 20) / 2, 100, 20);
        }
        else
        {
            // A local round gets both buttons in a row below the message, one centred in each
            // half: at width 300 they start at 25 and 175. The 36 added below is 8 above the
            // buttons, their 20, and 8 beneath.
            const auto half = width / 2;
            cancelButton.setBounds ((half - 100) / 2, height + 8, 100, 20);
            retryTextButton.setBounds (half + (width - half - 100) / 2, height + 8, 100, 20);
            height += 36;
        }

        height += 8;
    }

    if (! (listenButton.isVisible() || continueButton.isVisible() || retryButton.isVisible()
           || deleteButton.isVisible() || spinner.isVisible()))
    {
        intrinsicHeight = height + 6;
        return;
    }

    const auto top = height;
    const auto rowY = height + 8;
    auto a = width - 16;

    // The listen button and the spinner share the rightmost place. The jmax() keeps the width from
    // going negative when the component is narrower than 16 pixels and s is below zero.
    if (listenButton.isVisible() || spinner.isVisible())
    {
        const auto s = juce::jmin (a, 30);
        a -= s;
        (listenButton.isVisible() ? static_cast<juce::Component&> (listenButton) : spinner)
            .setBounds (a + 6, top + 6, juce::jmax (s, -4) + 4, 20);
    }

    // Hidden buttons take no room, so the others close up to the right. At width 300, with the
    // listen button and one of these visible, 224 pixels remain for the model names.
    for (auto* button : { &continueButton, &retryButton, &deleteButton })
    {
        if (! button->isVisible())
            continue;

        const auto s = juce::jmin (a, 30);
        a -= s;
        button->setBounds (a + 8, rowY, s, 16);
    }

    modelInfo.setBounds (8, rowY, a, 16);
    intrinsicHeight = rowY + 16 + 6;
}

// The two retry buttons differ: the icon sends the last prompt again, while the text button asks
// just for a new description if the round isn't local and the conversation has no error.
void RoundComponent::DescriptionComponent::buttonClicked (juce::Button* button)
{
    // Every action may rebuild the column and delete this component: work on locals.
    const auto targetConversation = conversation;
    const auto targetRound = round;
    auto* const targetServer = server;

    // The toggle state isn't touched here; conversationHeadChanged() sets it.
    if (button == &listenButton)
        targetConversation->setHeadRoundId (targetRound->getId());
    else if (button == &continueButton)
        targetServer->copyConversation (targetConversation, targetRound->getId());
    else if (button == &retryButton)
        targetServer->redoLastPrompt (targetConversation);
    else if (button == &retryTextButton)
    {
        // The conversation's error is that of its last prompt: it is sent again.
        if (targetRound->isLocal() || targetConversation->getError().isNotEmpty())
            targetServer->redoLastPrompt (targetConversation);
        else
            targetRound->generateDescription (targetServer->getVerbosity(), targetServer->getDescriptionModelId());
    }
    else if (button == &cancelButton)
        targetConversation->dropLastRound();
    else if (button == &deleteButton)
        targetConversation->removePendingRound (targetRound);
}

} // namespace oq
