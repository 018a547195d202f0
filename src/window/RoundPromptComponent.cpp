/*
 * Shows a round's prompt on a tinted background and, if the round's role is unknown when the view
 * is built, follows later changes of the text.
 */
#include "window/RoundComponent.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

namespace oq
{

RoundComponent::PromptComponent::PromptComponent (RoundComponent& ownerToUse, std::shared_ptr<ClientRound> roundToShow)
    : MessageComponent (roundToShow->getPrompt(), true), owner (&ownerToUse), round (std::move (roundToShow))
{
    if (round->getRole() == ClientRound::Role::unknown)
        round->addListener (this);
}

RoundComponent::PromptComponent::~PromptComponent()
{
    round->removeListener (this);
}

void RoundComponent::PromptComponent::paint (juce::Graphics& g)
{
    // Filled before the base paints, so that the text lies on top.
    g.fillAll (lookUpColour (*this, OqLookAndFeel::promptBackgroundColourId, false).withAlpha (0.5f));
    MessageComponent::paint (g);
}

void RoundComponent::PromptComponent::roundChanged (ClientRound*)
{
    setText (round->getPrompt());
    owner->updateOwnerLayout();
}

} // namespace oq
