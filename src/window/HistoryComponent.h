#pragma once

#include "assistant/OqAssistantServer.h"
#include "window/IntrinsicHeightComponent.h"
#include "window/MessageComponent.h"
#include "window/RotatingLogo.h"
#include "window/Viewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace oq
{

/** The age of a conversation modified at t, as the history shows it: "NEW" for a
    conversation not saved on the service yet, else whole seconds, minutes, hours or days
    ("45s", "3m", "2h", "5d"); a time in the future counts as seconds. Any thread. */
juce::String formatConversationAge (juce::Time t, juce::Time now = juce::Time::getCurrentTime());

/** The history page: one entry per conversation of the server's list, in list order,
    and a spinner row while the service has further pages. Whenever the end of the list
    is in view it asks the server for the next page. Clicking an entry makes its
    conversation current and shows the chat; a local conversation's entry can delete it.
    Message thread only; the server must outlive the page.
*/
class HistoryComponent : public juce::Component,
                         public OqAssistantServer::Listener
{
public:
    /** The scrolled list; tells the page when it moved. */
    class ContentComponent : public juce::Component
    {
    public:
        explicit ContentComponent (HistoryComponent& owner);

        /** Scrolling moves the content: the end of the list may have come into view. */
        void moved() override;

    private:
        HistoryComponent* owner;
    };

    /** One conversation: its name, a listen mark when it is the current one, its age and,
        for a local conversation, a delete button. The whole entry is one click target,
        so its text never becomes selectable. */
    class Entry : public MessageComponent,
                  public OqAssistantServer::Listener,
                  public ClientConversation::Listener,
                  public juce::Button::Listener
    {
    public:
        Entry (OqAssistantServer& server, std::shared_ptr<ClientConversation> conversation);
        ~Entry() override;

        /** Shows the name ("[empty]" without one) and whether the conversation is current. */
        void updateText();

        /** Makes the conversation current and shows the chat. The page may delete this
            entry during the call. */
        void mouseDown (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        void assistantCurrentConversationChanged() override;
        void conversationRoundsChanged (ClientConversation*) override;
        void conversationHeadChanged (ClientConversation*) override {}
        void conversationErrorChanged (ClientConversation*) override {}

        /** The delete button removes the conversation; the page deletes this entry during
            the call. */
        void buttonClicked (juce::Button*) override;

        const std::shared_ptr<ClientConversation>& getConversation() const { return conversation; }
        const juce::ImageButton& getListenIcon() const { return listenIcon; }
        const juce::ImageButton& getDeleteButton() const { return deleteButton; }
        const juce::Label& getAgeLabel() const { return ageLabel; }

    private:
        OqAssistantServer* server;
        std::shared_ptr<ClientConversation> conversation;
        juce::ImageButton listenIcon, deleteButton;
        juce::Label ageLabel;

        JUCE_DECLARE_NON_COPYABLE (Entry)
    };

    /** The spinner row at the end of the list while further pages exist. */
    class LoadingMoreEntry : public IntrinsicHeightComponent
    {
    public:
        LoadingMoreEntry();

        void resized() override;

        /** Always 32, for a 20 x 20 spinner. */
        int getIntrinsicHeight() override { return 32; }

        const RotatingLogo& getSpinner() const { return spinner; }

    private:
        RotatingLogo spinner;
    };

    explicit HistoryComponent (OqAssistantServer& server);
    ~HistoryComponent() override;

    void visibilityChanged() override;
    void resized() override;
    void assistantConversationsChanged() override;

    /** Rebuilds every entry from the server's list. */
    void updateEntries();

    /** Asks the server for the next page when the end of the list is in view. */
    void fetchMoreIfAtEnd();

    /** The entries in display order, the spinner row last while it shows. */
    const std::vector<std::unique_ptr<IntrinsicHeightComponent>>& getEntries() const { return entries; }
    Viewport& getViewport() { return viewport; }
    ContentComponent& getContent() { return content; }

private:
    void makeEntries();
    void updateLayout();
    void layOutEntries();

    OqAssistantServer* server;
    Viewport viewport;
    ContentComponent content;
    std::vector<std::unique_ptr<IntrinsicHeightComponent>> entries;

    JUCE_DECLARE_NON_COPYABLE (HistoryComponent)
};

} // namespace oq
