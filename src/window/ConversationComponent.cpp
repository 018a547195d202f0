/*
 * Shows a conversation by discarding and rebuilding its round components each time its rounds or
 * its error change. updateRounds gathers the rounds, and updateLayout stacks them in the content
 * component that the viewport scrolls. Server activity touches only the tree animation. The
 * conversation is shared, so it outlives the deregistration in the destructor.
 */
#include "window/ConversationComponent.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

namespace oq
{

ConversationComponent::ConversationComponent (OqAssistantServer& serverToUse, std::shared_ptr<ClientConversation> conversationToShow)
    : server (&serverToUse), conversation (std::move (conversationToShow))
{
    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (false, false, true, false);
    // The false leaves ownership here: the content is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent (&content, false);

    updateRounds();
    conversation->addListener (this);
    server->addListener (this);
    // The server may already be busy when the view is created, so the animation's state is read
    // once here instead of waiting for the next activity event.
    viewport.treeAnimation.setRunning (server->isBusy() && server->isBackgroundAnimationEnabled());
}

ConversationComponent::~ConversationComponent()
{
    server->removeListener (this);
    conversation->removeListener (this);
}

void ConversationComponent::paint (juce::Graphics& g)
{
    g.fillAll (lookUpColour (*this, OqLookAndFeel::conversationBackgroundColourId, false));
}

void ConversationComponent::resized()
{
    viewport.setBounds (getLocalBounds());
    updateLayout();
}

void ConversationComponent::conversationRoundsChanged (ClientConversation*)
{
    updateRounds();
}

void ConversationComponent::conversationErrorChanged (ClientConversation*)
{
    updateRounds();
}

void ConversationComponent::assistantActivityChanged()
{
    viewport.treeAnimation.setRunning (server->isBusy() && server->isBackgroundAnimationEnabled());
}

void ConversationComponent::updateRounds()
{
    roundComponents.clear();

    for (const auto& id : conversation->getRoundIds())
        addRoundComponent (server->getRound (id, false));

    for (const auto& round : conversation->getPendingRounds())
        addRoundComponent (round);

    updateLayout();
    // Coming after updateLayout, this decides the final position: a rebuild ends at the bottom of
    // the content.
    viewport.setViewPositionProportionately (0.0, 1.0);
}

void ConversationComponent::addRoundComponent (std::shared_ptr<ClientRound> round)
{
    // A round id for which the server returns nothing is skipped, and the other rounds still show.
    if (round == nullptr)
        return;

    auto component = std::make_unique<RoundComponent> (*this, *server, conversation, std::move (round));
    content.addAndMakeVisible (*component);
    component->sendLookAndFeelChange();
    roundComponents.push_back (std::move (component));
}

void ConversationComponent::updateLayout()
{
    const auto width = getWidth();
    auto y = 20;

    for (auto& round : roundComponents)
    {
        // The width is set first, with no height, so that the intrinsic height is asked for at the
        // new width. A first round 100 high spans 20 to 120, and the next starts at 128.
        round->setSize (width - 12, 0);
        round->setBounds (6, y, width - 12, round->getIntrinsicHeight());
        y = round->getBottom() + 8;
    }

    // y already includes the 8 pixel gap after the last round, so 12 more make a bottom margin of
    // 20, equal to the top one. Without rounds the height is 40.
    const auto contentHeight = y + 12 + (roundComponents.empty() ? 8 : 0);
    content.setSize (width, contentHeight);

    const auto viewHeight = viewport.getHeight();
    auto viewY = contentHeight - viewHeight;
    const auto& headId = conversation->getHeadRoundId();

    if (headId.isNotEmpty())
        for (auto& round : roundComponents)
            if (round->getRound()->getId() == headId)
            {
                // The head round goes to the top of the view unless that would scroll past the
                // end. With content 1000 high and a view of 400, a head at 300 gives 300, and one
                // at 700 gives 600.
                viewY = juce::jmin (round->getY(), contentHeight - viewHeight);
                break;
            }

    viewport.setViewPosition (0, viewY);
}

} // namespace oq
