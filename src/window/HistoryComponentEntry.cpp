// HistoryComponent::Entry: one conversation of the history, and its age text.

#include "window/HistoryComponent.h"

#include "window/ColourLookup.h"
#include "window/IconImages.h"
#include "window/OqLookAndFeel.h"
#include "window/Palette.h"

#include <OqResources.h>

namespace oq
{
namespace
{
    constexpr int iconSize = 18;
    constexpr int iconSlotWidth = 30; // the height of a one-line entry
    constexpr int nameGap = 6;
    constexpr int ageRightMargin = 8;
    constexpr int ageMaximumWidth = 50;
    constexpr int ageMaximumHeight = 12;

    /** An icon box centred in a slot taken off the left of area, at the area's middle height. */
    juce::Rectangle<int> takeIconSlot (juce::Rectangle<int>& area)
    {
        // Each call shrinks area, so successive calls give neighbouring slots: the first starts at
        // x 0, the second at x 30.
        const auto slot = area.removeFromLeft (juce::jmin (area.getWidth(), iconSlotWidth));
        // In a slot of 30 x 30 the icon gets (30 - 18) / 2 = 6 pixels on each side.
        return { slot.getX() + (slot.getWidth() - iconSize) / 2, slot.getY() + (slot.getHeight() - iconSize) / 2, iconSize, iconSize };
    }
} // namespace

juce::String formatConversationAge (juce::Time t, juce::Time now)
{
    // The local time is a marker and not a real moment, so it is tested before an age is computed
    // from it.
    if (t == ClientConversation::localModificationTime())
        return "NEW";

    const auto seconds = (juce::int64) (now - t).inSeconds();

    // A time in the future gives a negative count and stops here: 5 seconds ahead reads "-5s". The
    // limits are the last whole second of each unit, so 59 gives "59s" and 60 goes on to "1m".
    if (seconds <= 59)
        return juce::String (seconds) + "s";

    if (seconds <= 3599)
        return juce::String (seconds / 60) + "m";

    // Division drops the remainder: 86399 seconds read "23h", and one second more reads "1d".
    if (seconds <= 86399)
        return juce::String (seconds / 3600) + "h";

    return juce::String (seconds / 86400) + "d";
}

// The base class is initialised before the members, so it reads the name while the parameter still
// holds the conversation. The move into the member then empties the parameter, which is why the
// body uses the member.
HistoryComponent::Entry::Entry (OqAssistantServer& serverToUse, std::shared_ptr<ClientConversation> conversationToShow)
    : MessageComponent (conversationToShow->getName(), true),
      server (&serverToUse),
      conversation (std::move (conversationToShow))
{
    const auto entryColour = conversation->isLocal() ? Palette::orange : Palette::accent;
    setColour (OqLookAndFeel::messageTextColourId, entryColour);

    // The name starts after the icons shown and ends before the age.
    const auto iconSlots = conversation->isLocal() ? 2 : 1;
    // The left margin is 30 + 6 = 36 pixels with the listen mark alone and 66 with the delete
    // button. The right margin is 58, the age's width plus its gap to the edge.
    setTextMargins (iconSlots * iconSlotWidth + nameGap, ageRightMargin + ageMaximumWidth);

    server->addListener (this);
    conversation->addListener (this);
    updateText();

    addAndMakeVisible (listenIcon);
    // The mark lets presses fall through to the entry, which keeps the whole row one click target.
    listenIcon.setInterceptsMouseClicks (false, false);

    if (conversation->isLocal())
    {
        addAndMakeVisible (deleteButton);
        deleteButton.addListener (this);
    }

    addAndMakeVisible (ageLabel);
    ageLabel.setJustificationType (juce::Justification::right);
    ageLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    ageLabel.setColour (juce::Label::textColourId, entryColour);
    ageLabel.setAlpha (0.7f);
    // The age is worked out once, here. updateText leaves it alone, so it advances when the page
    // builds a new entry.
    ageLabel.setText (formatConversationAge (conversation->getModifiedAt()), juce::dontSendNotification);
}

// The members are still alive in this body, so the shared pointer keeps the conversation valid
// until the listener is off its list.
HistoryComponent::Entry::~Entry()
{
    server->removeListener (this);
    conversation->removeListener (this);
}

void HistoryComponent::Entry::updateText()
{
    const auto& name = conversation->getName();
    setText (name.isNotEmpty() ? name : "*[empty]*");
    // The toggled-on state draws the mark in its highlight colour. It is set without a
    // notification because it reflects the current conversation and is not a click.
    listenIcon.setToggleState (server->getCurrentConversation() == conversation, juce::dontSendNotification);
}

void HistoryComponent::Entry::assistantCurrentConversationChanged()
{
    updateText();
}

void HistoryComponent::Entry::conversationRoundsChanged (ClientConversation*)
{
    updateText();
}

void HistoryComponent::Entry::mouseDown (const juce::MouseEvent&)
{
    // Both calls can rebuild the page, which deletes this entry: only locals from here.
    auto* const serverToUse = server;
    // A copy of the shared pointer, so the conversation stays alive for the call even when this
    // entry and its own reference are gone.
    const auto chosen = conversation;

    serverToUse->selectConversation (chosen, false, true);
    serverToUse->setViewMode (ViewMode::chat);
}

void HistoryComponent::Entry::buttonClicked (juce::Button* button)
{
    if (button != &deleteButton)
        return;

    // The page rebuilds its entries, deleting this one, during the call.
    auto* const serverToUse = server;
    serverToUse->removeConversation (conversation);
}

void HistoryComponent::Entry::lookAndFeelChanged()
{
    MessageComponent::lookAndFeelChanged();

    // The icon colours come from the look and feel in force, so the images are made here and not
    // in the constructor. The page sends this change after it adds an entry, when the parents are
    // known.
    const auto icon = lookUpColour (*this, OqLookAndFeel::iconColourId, false);
    const auto highlight = lookUpColour (*this, OqLookAndFeel::iconHighlightColourId, false);

    setIconButtonImages (listenIcon, resources::listen_png, resources::listen_pngSize,
                         { icon, icon.withMultipliedBrightness (1.2f), highlight });
    setIconButtonImages (deleteButton, resources::trash_png, resources::trash_pngSize,
                         { icon, Palette::negative, Palette::negative });

    ageLabel.setFont (getLookAndFeel().getLabelFont (ageLabel).withHeight (10.0f));
}

void HistoryComponent::Entry::paint (juce::Graphics& g)
{
    // The backdrop goes first, since the base class draws the text on top of it.
    g.fillAll (juce::Colours::black.withAlpha (0.2f));
    MessageComponent::paint (g);
}

void HistoryComponent::Entry::resized()
{
    MessageComponent::resized();

    auto r = getLocalBounds();
    listenIcon.setBounds (takeIconSlot (r));
    // This slot is taken for a conversation without a delete button too, where the button is not a
    // child and does not show.
    deleteButton.setBounds (takeIconSlot (r));

    r.removeFromRight (ageRightMargin);
    const auto w = juce::jmin (r.getWidth(), ageMaximumWidth);
    const auto h = juce::jmin (r.getHeight(), ageMaximumHeight);
    // The age sits in the bottom right corner. For an entry of 300 x 30 the rest of the row ends
    // at x 292, so the label gets x 242, y 18, 50 x 12, just where the text's right margin of 58
    // begins. A smaller entry shrinks the label instead of letting it stick out.
    ageLabel.setBounds (r.getRight() - w, r.getBottom() - h, w, h);
}

} // namespace oq
