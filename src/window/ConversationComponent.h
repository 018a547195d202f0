#pragma once

#include "assistant/OqAssistantServer.h"
#include "window/RoundComponent.h"
#include "window/Viewport.h"

#include <memory>
#include <vector>

namespace oq
{

/** One conversation as a scrolling column of rounds, stored rounds first and then the
    pending ones, with the thinking tree behind them while the server is busy. The rounds
    are rebuilt whenever the conversation's rounds or error change. Message thread.
*/
class ConversationComponent : public juce::Component,
                              public ClientConversation::Listener,
                              public OqAssistantServer::Listener
{
public:
    ConversationComponent (OqAssistantServer& server, std::shared_ptr<ClientConversation> conversation);
    ~ConversationComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void conversationRoundsChanged (ClientConversation*) override;
    void conversationHeadChanged (ClientConversation*) override {}
    void conversationErrorChanged (ClientConversation*) override;
    void assistantActivityChanged() override;

    /** Stacks the rounds at the current width and scrolls to the head round, else to
        the end. */
    void updateLayout();

    const std::shared_ptr<ClientConversation>& getConversation() const noexcept { return conversation; }
    const std::vector<std::unique_ptr<RoundComponent>>& getRoundComponents() const noexcept { return roundComponents; }
    Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

private:
    void updateRounds();
    void addRoundComponent (std::shared_ptr<ClientRound> round);

    Viewport viewport;
    juce::Component content;
    OqAssistantServer* server;
    std::shared_ptr<ClientConversation> conversation;
    std::vector<std::unique_ptr<RoundComponent>> roundComponents;
};

} // namespace oq
