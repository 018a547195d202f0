#include "window/ChatComponent.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

namespace oq
{

ChatComponent::ChatComponent (OqAssistantServer& serverToUse)
    : editor (juce::String(), (juce::juce_wchar) 0),
      server (&serverToUse),
      auth (serverToUse.getApi().getAuth()->shared_from_this())
{
    server->addListener (this);
    auth->addListener (this);

    addChildComponent (errorComponent);
    errorComponent.closeButton.addListener (this);

    addChildComponent (editor);
    editor.setMultiLine (true, true);
    editor.setScrollbarsShown (false);
    editor.addListener (this);

    addChildComponent (postButton);
    postButton.addListener (this);

    updateConversationComponent();
    updateConversationListener();
    updateState();
}

ChatComponent::~ChatComponent()
{
    server->removeListener (this);
    auth->removeListener (this);

    if (listenedConversation != nullptr)
        listenedConversation->removeListener (this);
}

void ChatComponent::paint (juce::Graphics& g)
{
    g.fillAll (lookUpColour (*this, OqLookAndFeel::chatBackgroundColourId, false));
}

void ChatComponent::lookAndFeelChanged()
{
    editor.setTextToShowWhenEmpty ("ask O.Q.", lookUpColour (*this, juce::TextEditor::textColourId, false).withAlpha (0.4f));
}

void ChatComponent::resized()
{
    updateLayout();
}

void ChatComponent::assistantUserChanged()
{
    updateState();
}

void ChatComponent::assistantUserErrorChanged()
{
    updateState();
}

void ChatComponent::authErrorChanged()
{
    updateState();
}

void ChatComponent::assistantConversationsChanged()
{
    updateConversationComponent();
    updateState();
}

void ChatComponent::assistantCurrentConversationChanged()
{
    updateConversationComponent();
    updateConversationListener();
    updateState();
}

void ChatComponent::conversationRoundsChanged (ClientConversation* conversation)
{
    if (conversation == server->getCurrentConversation().get())
        updateState();
}

void ChatComponent::conversationErrorChanged (ClientConversation* conversation)
{
    if (conversation == server->getCurrentConversation().get())
        updateState();
}

void ChatComponent::buttonClicked (juce::Button* button)
{
    if (button == &postButton)
        postPrompt();
    else if (button == &errorComponent.closeButton)
    {
        if (server->getUserError().isNotEmpty())
            server->clearUserError();
        else
            auth->clearError();
    }
}

void ChatComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    postPrompt();
}

void ChatComponent::textEditorTextChanged (juce::TextEditor&)
{
    const auto isEmpty = editor.isEmpty();

    if (isEmpty != wasEmpty)
    {
        updateState();
        wasEmpty = isEmpty;
    }

    const auto textHeight = editor.getTextHeight();

    if (textHeight != lastTextHeight)
    {
        const auto hadFocus = editor.hasKeyboardFocus (true);
        updateLayout();

        if (hadFocus)
            editor.grabKeyboardFocus();

        lastTextHeight = textHeight;
    }
}

void ChatComponent::updateConversationComponent()
{
    if (conversationComponent != nullptr)
        removeChildComponent (conversationComponent.get());

    conversationComponent.reset();

    if (auto conversation = server->getCurrentConversation())
    {
        conversationComponent = std::make_unique<ConversationComponent> (*server, std::move (conversation));
        addChildComponent (*conversationComponent);
        conversationComponent->sendLookAndFeelChange();
    }

    updateLayout();
}

void ChatComponent::updateConversationListener()
{
    if (listenedConversation != nullptr)
        listenedConversation->removeListener (this);

    listenedConversation = server->getCurrentConversation();

    if (listenedConversation != nullptr)
        listenedConversation->addListener (this);
}

void ChatComponent::postPrompt()
{
    if (server->getUser() == nullptr || editor.isEmpty())
        return;

    server->post (editor.getText());

    // Clearing tells no listener, so the page takes the change itself: an input grown
    // by a long prompt shrinks back.
    editor.clear();
    textEditorTextChanged (editor);
}

void ChatComponent::updateState()
{
    const auto& user = server->getUser();
    const auto shownError = getShownError();
    const auto conversation = server->getCurrentConversation();
    const auto generating = conversation != nullptr && conversation->isGenerating();
    const auto hasConversationError = conversation != nullptr && conversation->getError().isNotEmpty();
    const auto hasError = shownError.isNotEmpty();

    const auto ready = user != nullptr && ! generating && ! hasConversationError;
    const auto canPost = ready && ! editor.isEmpty();

    errorComponent.setVisible (hasError);
    errorComponent.label.setText ("ERROR: " + shownError, juce::dontSendNotification);
    errorComponent.resized();

    if (conversationComponent != nullptr)
        conversationComponent->setVisible (! hasError);

    postButton.setVisible (! hasError);
    editor.setVisible (! hasError);
    postButton.setEnabled (canPost);
    editor.setAlpha (ready ? 1.0f : 0.0f);
}

juce::String ChatComponent::getShownError() const
{
    // Signed out, the sign-in page shows the sign-in's errors itself.
    if (server->getUserError().isNotEmpty() || auth->getState() != Auth::State::signedIn)
        return server->getUserError();

    return auth->getLastError();
}

void ChatComponent::updateLayout()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto inputBottom = height - juce::jmin (height, 8);

    auto inputHeight = juce::jmin (editor.getTextHeight() + 2 * editor.getTopIndent(), 100);

    if (inputHeight < 25)
        inputHeight = 24;

    inputHeight = juce::jmax (juce::jmin (inputHeight, inputBottom), 0);
    const auto inputY = inputBottom - inputHeight;

    const auto w1 = juce::jmax (width - 12, 0);
    const auto w2 = w1 < 16 ? 0 : w1 - 16;
    const auto gap = juce::jmin (w2, 24);
    const auto w3 = w2 - gap;

    postButton.setBounds (w3 + 6 - (24 - gap) / 2, inputY + (inputHeight - 24) / 2, 24, 24);
    editor.setBounds (6, inputY, w3 - juce::jmin (w3, 16), inputHeight);

    if (conversationComponent != nullptr)
        conversationComponent->setBounds (0, 0, width, inputY - juce::jmin (inputY, 8));

    // The strip stands in for the whole page.
    errorComponent.setBounds (getLocalBounds());
}

} // namespace oq
