/*
 * Stacks a round's prompt above its description and reports the sum of their heights. Changes in
 * the round reach the owner through updateOwnerLayout(), and resized() recomputes the heights, so
 * getIntrinsicHeight() is valid only after a resize.
 */
#include "window/RoundComponent.h"

#include "window/ConversationComponent.h"

namespace oq
{

RoundComponent::RoundComponent (ConversationComponent& ownerToUse,
                                OqAssistantServer& server,
                                std::shared_ptr<ClientConversation> conversation,
                                std::shared_ptr<ClientRound> roundToShow)
    : owner (&ownerToUse),
      round (std::move (roundToShow)),
      prompt (*this, round),
      description (*this, server, std::move (conversation), round, round->getRole() == ClientRound::Role::user)
{
    addChildComponent (prompt);
    addAndMakeVisible (description);
    prompt.setVisible (round->getPrompt().isNotEmpty());

    // Only a round whose role is still unknown at construction is followed here.
    if (round->getRole() == ClientRound::Role::unknown)
        round->addListener (this);
}

RoundComponent::~RoundComponent()
{
    round->removeListener (this);
}

void RoundComponent::roundChanged (ClientRound*)
{
    // Comes before the layout, because resized() gives a hidden prompt no space.
    prompt.setVisible (round->getPrompt().isNotEmpty());
    updateOwnerLayout();
}

void RoundComponent::updateOwnerLayout()
{
    owner->updateLayout();
}

void RoundComponent::resized()
{
    const auto width = getWidth();
    totalHeight = 0;

    if (prompt.isVisible())
    {
        // The width must be set before the height is asked for, as wrapped text depends on it.
        // Heights of 40 and 100 put the description at 40 and make the total 140.
        prompt.setBounds (0, 0, width, 0);
        const auto height = prompt.getIntrinsicHeight();
        prompt.setBounds (0, 0, width, height);
        totalHeight = height;
    }

    description.setBounds (0, totalHeight, width, 0);
    const auto height = description.getIntrinsicHeight();
    description.setBounds (0, totalHeight, width, height);
    totalHeight += height;
}

} // namespace oq
