#pragma once

#include "assistant/ClientConversation.h"
#include "assistant/ClientRound.h"
#include "window/MessageComponent.h"
#include "window/RotatingLogo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace oq
{

class ConversationComponent;
class OqAssistantServer;

/** One round of a conversation: the user's prompt above the answer. It follows its round
    and conversation through their listener calls and asks its owner to lay the column
    out again whenever its height may have changed. Message thread.
*/
class RoundComponent : public IntrinsicHeightComponent,
                       public ClientRound::Listener
{
public:
    /** The user's prompt on a tinted band; a click makes the text selectable. */
    class PromptComponent : public MessageComponent,
                            public ClientRound::Listener
    {
    public:
        PromptComponent (RoundComponent& owner, std::shared_ptr<ClientRound> round);
        ~PromptComponent() override;

        void paint (juce::Graphics&) override;
        void roundChanged (ClientRound*) override;

    private:
        RoundComponent* owner;
        std::shared_ptr<ClientRound> round;
    };

    /** The answer: the description or a progress line, the round's buttons, the line of
        model names, and on failures the error icon with RETRY and CANCEL. */
    class DescriptionComponent : public MessageComponent,
                                 public ClientConversation::Listener,
                                 public ClientRound::Listener,
                                 public juce::Button::Listener,
                                 private juce::Timer
    {
    public:
        /** The names of the models that made the round; its tooltip is the round's plan,
            and a click copies the plan to the clipboard. */
        class ModelInfoComponent : public juce::Component,
                                   public juce::TooltipClient,
                                   private juce::Timer
        {
        public:
            ModelInfoComponent();

            void mouseUp (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;
            juce::String getTooltip() override;

            /** The tooltip with the mouse at position: the plan over the 16 px line of
                a round that has a plan and an orchestrator, else empty. */
            juce::String getTooltipAt (juce::Point<int> position) const;

            /** The text drawn: each named model as its emoji and name, three blanks apart. */
            juce::AttributedString buildText() const;

            juce::String orchestratorName, workerName, descriptionName, planText;

        private:
            void timerCallback() override;

            // The page's tooltip window that shows the "copied" tip, while it shows.
            juce::Component::SafePointer<juce::TooltipWindow> shownTip;
        };

        DescriptionComponent (RoundComponent& owner,
                              OqAssistantServer& server,
                              std::shared_ptr<ClientConversation> conversation,
                              std::shared_ptr<ClientRound> round,
                              bool indented);
        ~DescriptionComponent() override;

        void lookAndFeelChanged() override;
        void resized() override;
        int getIntrinsicHeight() override;

        void conversationRoundsChanged (ClientConversation*) override {}
        void conversationHeadChanged (ClientConversation*) override;
        void conversationErrorChanged (ClientConversation*) override;
        void roundChanged (ClientRound*) override;
        void buttonClicked (juce::Button*) override;

        /** The round's plan as the model line's tooltip shows it: numbered entries, each
            with its parameters in brackets and its worker prompt on a second line, one
            empty line apart. Empty without entries. */
        static juce::String formatPlan (const ClientRound::Plan& plan);

        /** The progress texts of a round whose settings are being generated, in order. */
        static const std::array<const char*, 3> progressStatusTexts;

        ModelInfoComponent modelInfo;
        juce::ImageButton listenButton, continueButton, retryButton, deleteButton, errorIcon;
        juce::TextButton retryTextButton { "RETRY" };
        juce::TextButton cancelButton { "CANCEL" };
        RotatingLogo spinner;

        /** The progress text the timer shows with its dots. */
        const juce::String& getStatusText() const noexcept { return statusText; }

        bool isProgressTimerRunning() const { return isTimerRunning(); }

        /** Replaces the millisecond clock that times the progress steps. */
        void setClock (std::function<juce::int64()> newClock) { clock = std::move (newClock); }

    private:
        void updateStatus();
        void timerCallback() override;
        void showStatus (const juce::String& text);
        void startProgressStep();
        void stopProgress();

        RoundComponent* owner;
        OqAssistantServer* server;
        std::shared_ptr<ClientConversation> conversation;
        std::shared_ptr<ClientRound> round;
        int dots = 0;
        int statusIndex = 0;
        juce::int64 stepStartMs = 0;
        int stepDurationMs = 0;
        juce::String statusText;
        int intrinsicHeight = 0;
        std::function<juce::int64()> clock { &juce::Time::currentTimeMillis };
    };

    RoundComponent (ConversationComponent& owner,
                    OqAssistantServer& server,
                    std::shared_ptr<ClientConversation> conversation,
                    std::shared_ptr<ClientRound> round);
    ~RoundComponent() override;

    void resized() override;
    int getIntrinsicHeight() override { return totalHeight; }
    void roundChanged (ClientRound*) override;

    const std::shared_ptr<ClientRound>& getRound() const noexcept { return round; }
    PromptComponent& getPrompt() noexcept { return prompt; }
    DescriptionComponent& getDescription() noexcept { return description; }

    /** Lays the owner's column out again. */
    void updateOwnerLayout();

private:
    ConversationComponent* owner;
    std::shared_ptr<ClientRound> round;
    PromptComponent prompt;
    DescriptionComponent description;
    int totalHeight = 0;
};

} // namespace oq
