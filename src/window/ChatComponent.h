#pragma once

#include "assistant/OqAssistantServer.h"
#include "window/AssistantButton.h"
#include "window/ConversationComponent.h"
#include "window/PageTooltipWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace oq
{

/** The chat page: the current conversation's rounds above a growing prompt input and
    the POST button. While fetching the user's account data failed, or the sign-in has an
    error to tell (a session that could not be saved), an error strip with CLOSE replaces
    them. The page also holds its window's tooltip window as its child, so
    that the window's tips show inside it. Message thread.
*/
class ChatComponent : public juce::Component,
                      public OqAssistantServer::Listener,
                      public Auth::Listener,
                      public ClientConversation::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener
{
public:
    /** The error text centred with a CLOSE button under it. */
    class ErrorComponent : public juce::Component
    {
    public:
        ErrorComponent();

        void resized() override;

        juce::Label label;
        juce::TextButton closeButton { "CLOSE" };
    };

    /** The longest prompt the input takes: a sound is described in a few sentences, and
        a page of text keeps the request and the prompt's rendering small, also when a
        whole document is pasted. */
    static constexpr int maximumPromptLength = 2000;

    /** Shown above the input while it holds maximumPromptLength characters. */
    static constexpr const char* promptLimitText = "A prompt holds at most 2000 characters.";

    explicit ChatComponent (OqAssistantServer& server);
    ~ChatComponent() override;

    /** The prompt input and the POST button, in this page's coordinates. */
    const juce::TextEditor& getEditor() const noexcept { return editor; }
    const PostButton& getPostButton() const noexcept { return postButton; }

    juce::TextEditor& getEditor() noexcept { return editor; }
    PostButton& getPostButton() noexcept { return postButton; }
    ErrorComponent& getErrorComponent() noexcept { return errorComponent; }
    const juce::Label& getPromptLimitNote() const noexcept { return promptLimitNote; }
    ConversationComponent* getConversationComponent() const noexcept { return conversationComponent.get(); }

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void resized() override;

    void assistantUserChanged() override;
    void assistantUserErrorChanged() override;
    void assistantConversationsChanged() override;
    void assistantCurrentConversationChanged() override;
    void assistantActivityChanged() override;

    void authErrorChanged() override;

    void conversationRoundsChanged (ClientConversation*) override;
    void conversationHeadChanged (ClientConversation*) override {}
    void conversationErrorChanged (ClientConversation*) override;

    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    void updateConversationComponent();
    void updateConversationListener();
    bool isReady() const;
    bool canPost() const;
    bool isAtPromptLimit() const;
    void updateState();
    void updateLayout();
    void postPrompt();
    juce::String getShownError() const;

    juce::TextEditor editor;
    PostButton postButton { 2 };
    OqAssistantServer* server;
    std::shared_ptr<Auth> auth;
    std::unique_ptr<ConversationComponent> conversationComponent;
    int lastTextHeight = -1;
    bool wasEmpty = true;
    bool wasAtLimit = false;
    juce::TooltipWindow tooltipWindow { this, PageTooltipWindow::delayMs };
    std::shared_ptr<ClientConversation> listenedConversation;
    ErrorComponent errorComponent;
    juce::Label promptLimitNote;
};

} // namespace oq
