/*
 * Runs the chat page by funnelling events from the server, the sign-in, the current conversation
 * and the input into two methods: updateState decides what is visible and enabled, and
 * updateLayout places it. A change of the current conversation first rebuilds the rounds view,
 * then moves the page's listener registration, then refreshes the state. Prompts leave through
 * postPrompt, whether by button or Return key, and only while canPost holds. An error hides the
 * rounds, input and button together, so the state has to be refreshed after anything that can set
 * or clear one.
 */
#include "window/ChatComponent.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

namespace oq
{
namespace
{
    constexpr int noteHeight = 16;
} // namespace

// The server is held by plain pointer and must outlive the page. The sign-in object is shared, so
// it stays alive at least until the destructor has deregistered from it.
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
    editor.setInputRestrictions (maximumPromptLength);
    editor.addListener (this);

    addChildComponent (promptLimitNote);
    promptLimitNote.setText (promptLimitText, juce::dontSendNotification);
    promptLimitNote.setJustificationType (juce::Justification::centredRight);
    promptLimitNote.setBorderSize ({});

    addChildComponent (postButton);
    postButton.addListener (this);

    // The children were added invisible. updateState runs last because it also decides the
    // visibility of the conversation view created here.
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
    // The input and the note store the colour they are given, so it has to be derived again
    // whenever the look-and-feel changes.
    const auto faintText = lookUpColour (*this, juce::TextEditor::textColourId, false).withAlpha (0.4f);
    editor.setTextToShowWhenEmpty ("ask O.Q.", faintText);
    promptLimitNote.setColour (juce::Label::textColourId, faintText);
    promptLimitNote.setFont (editor.getFont().withHeight (12.0f));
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

void ChatComponent::assistantActivityChanged()
{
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
        // getShownError prefers the user error, so CLOSE clears that one first. When both errors
        // are set, the sign-in's error needs a second click.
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

    // Only the step between empty and not empty matters to canPost, so ordinary typing does not
    // refresh the state.
    if (isEmpty != wasEmpty)
    {
        updateState();
        wasEmpty = isEmpty;
    }

    const auto atLimit = isAtPromptLimit();

    if (atLimit != wasAtLimit)
    {
        wasAtLimit = atLimit;
        // The state goes before the layout: updateLayout makes room for the note only if it is
        // already visible, and updateState is what shows or hides it.
        updateState();
        updateLayout();
    }

    const auto textHeight = editor.getTextHeight();

    // lastTextHeight starts at -1, so the first change lays the page out. After that only a new
    // text height does, such as a line added or removed.
    if (textHeight != lastTextHeight)
    {
        const auto hadFocus = editor.hasKeyboardFocus (true);
        updateLayout();

        if (hadFocus)
            editor.grabKeyboardFocus();

        lastTextHeight = textHeight;
    }
}

// Destroys the old view before making one for the current conversation; with no conversation there
// is none. The new view starts invisible, so callers follow with updateState.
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
    // The shared pointer has kept the old conversation alive up to here, so deregistering works
    // even if the server has dropped it. If the conversation is the same, it is removed and added
    // again, which leaves one registration.
    if (listenedConversation != nullptr)
        listenedConversation->removeListener (this);

    listenedConversation = server->getCurrentConversation();

    if (listenedConversation != nullptr)
        listenedConversation->addListener (this);
}

// Return and POST alike: while POST is off, or when the engine refuses the prompt, the
// text stays in the input.
void ChatComponent::postPrompt()
{
    if (! canPost() || ! server->post (editor.getText()))
        return;

    // Clearing tells no listener, so the page takes the change itself: an input grown
    // by a long prompt shrinks back.
    editor.clear();
    textEditorTextChanged (editor);
}

// A user must be present, and the conversation must be neither generating nor in error. With no
// conversation both of those tests are false, so a first prompt can be posted.
bool ChatComponent::isReady() const
{
    const auto conversation = server->getCurrentConversation();
    const auto generating = conversation != nullptr && conversation->isGenerating();
    const auto hasConversationError = conversation != nullptr && conversation->getError().isNotEmpty();
    return server->getUser() != nullptr && ! generating && ! hasConversationError;
}

bool ChatComponent::canPost() const
{
    return isReady() && ! editor.isEmpty();
}

bool ChatComponent::isAtPromptLimit() const
{
    // The input restriction stops the text at the limit, so the note appears at exactly 2000
    // characters and is gone at 1999.
    return editor.getTotalNumChars() >= maximumPromptLength;
}

void ChatComponent::updateState()
{
    const auto shownError = getShownError();
    const auto hasError = shownError.isNotEmpty();
    const auto ready = isReady();

    errorComponent.setVisible (hasError);
    errorComponent.label.setText ("ERROR: " + shownError, juce::dontSendNotification);
    // A new text leaves the strip's bounds unchanged, so no resize would follow by itself, yet the
    // label's height depends on the text.
    errorComponent.resized();

    if (conversationComponent != nullptr)
        conversationComponent->setVisible (! hasError);

    postButton.setVisible (! hasError);
    editor.setVisible (! hasError);
    postButton.setEnabled (canPost());
    // While not ready the input turns transparent instead of invisible, because hiding it would
    // make it give up the keyboard focus. canPost still turns the Return key away.
    editor.setAlpha (ready ? 1.0f : 0.0f);
    promptLimitNote.setVisible (! hasError && isAtPromptLimit());
    promptLimitNote.setAlpha (editor.getAlpha());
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
    // The jmin and jmax calls here keep sizes from going negative on a tiny page: a height of 5
    // gives an inputBottom of 0.
    const auto inputBottom = height - juce::jmin (height, 8);

    // The input grows with its text up to 100 pixels; beyond that the text scrolls inside it.
    // Anything under 25 becomes 24, the height of the button.
    auto inputHeight = juce::jmin (editor.getTextHeight() + 2 * editor.getTopIndent(), 100);

    if (inputHeight < 25)
        inputHeight = 24;

    inputHeight = juce::jmax (juce::jmin (inputHeight, inputBottom), 0);
    const auto inputY = inputBottom - inputHeight;

    // With a width of 412, w1 is 400, w2 is 384, gap is 24 and w3 is 360. The input spans 6 to 350
    // and the button 366 to 390. When the gap shrinks below 24, the button moves left by half of
    // what is lacking, so it stays centred on the gap.
    const auto w1 = juce::jmax (width - 12, 0);
    const auto w2 = w1 < 16 ? 0 : w1 - 16;
    const auto gap = juce::jmin (w2, 24);
    const auto w3 = w2 - gap;

    postButton.setBounds (w3 + 6 - (24 - gap) / 2, inputY + (inputHeight - 24) / 2, 24, 24);
    editor.setBounds (6, inputY, w3 - juce::jmin (w3, 16), inputHeight);

    // The note of a full input takes the bottom of the rounds' area.
    auto roundsBottom = inputY - juce::jmin (inputY, 8);

    if (promptLimitNote.isVisible())
    {
        // With inputY at 568 the note starts at 550 and the rounds end at 546; without the note
        // they end at 560.
        const auto noteY = juce::jmax (inputY - noteHeight - 2, 0);
        promptLimitNote.setBounds (6, noteY, editor.getWidth(), noteHeight);
        roundsBottom = noteY - juce::jmin (noteY, 4);
    }

    if (conversationComponent != nullptr)
        conversationComponent->setBounds (0, 0, width, roundsBottom);

    // The strip stands in for the whole page.
    errorComponent.setBounds (getLocalBounds());
}

} // namespace oq
