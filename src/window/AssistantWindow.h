#pragma once

#include "assistant/OqAssistantServer.h"
#include "dataset/DatasetComponent.h"
#include "window/AnimatedLogo.h"
#include "window/ChatComponent.h"
#include "window/ForegroundAlwaysOnTop.h"
#include "window/HistoryComponent.h"
#include "window/LoginComponent.h"
#include "window/OqLookAndFeel.h"
#include "window/TutorialManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>

namespace oq
{

/** The assistant's top-level window: a title bar with the logo, the new-conversation,
    history and settings buttons and the close button, over one page: the sign-in screen
    while nobody is signed in, otherwise the chat, the history or the dataset wizard as
    the server's view mode says. Applies the screen's scale once, floats above other
    windows while the host is in front, and starts the first-use tutorial.

    The server makes it (createAssistantWindow), shows, hides and destroys it; closing it
    only calls onClose. Message thread only.
*/
class AssistantWindow : public juce::DocumentWindow,
                        public Auth::Listener,
                        public OqAssistantServer::Listener,
                        public ClientConversation::Listener,
                        public juce::Button::Listener
{
public:
    AssistantWindow (OqAssistantServer& server, std::unique_ptr<OqLookAndFeel> lookAndFeel, std::function<void()> onClose);
    ~AssistantWindow() override;

    //==========================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;
    void closeButtonPressed() override;

    // Auth::Listener
    void authStateChanged() override;

    // OqAssistantServer::Listener
    void assistantUserChanged() override;
    void assistantViewModeChanged() override;
    void assistantUserErrorChanged() override;
    void assistantConversationsChanged() override;
    void assistantCurrentConversationChanged() override;
    void assistantActivityChanged() override;

    // ClientConversation::Listener
    void conversationRoundsChanged (ClientConversation*) override;
    void conversationHeadChanged (ClientConversation*) override {}
    void conversationErrorChanged (ClientConversation*) override {}

    void buttonClicked (juce::Button*) override;

    //==========================================================================
    OqAssistantServer& getServer() const noexcept { return server; }

    /** The settings menu opened or closed: the settings button shows it. */
    void setSettingsMenuOpen (bool open);
    bool isSettingsMenuOpen() const noexcept { return settingsMenuOpen; }

    bool isDpiScaleApplied() const noexcept { return dpiScaleApplied; }

    juce::ImageButton& getNewButton() noexcept { return newButton; }
    juce::ImageButton& getHistoryButton() noexcept { return historyButton; }
    juce::ImageButton& getSettingsButton() noexcept { return settingsButton; }
    AnimatedLogo& getLogo() noexcept { return logo; }
    TutorialManager& getTutorial() noexcept { return tutorial; }
    ForegroundAlwaysOnTop& getAlwaysOnTop() noexcept { return alwaysOnTop; }
    LoginComponent& getLoginComponent() noexcept { return loginComponent; }
    ChatComponent& getChatComponent() noexcept { return chatComponent; }
    HistoryComponent& getHistoryComponent() noexcept { return historyComponent; }
    DatasetComponent& getDatasetComponent() noexcept { return datasetComponent; }

    /** The settings key that records that the tutorial has run ("false"). */
    static constexpr const char* tutorialSettingsKey = "should_run_tutorial";

private:
    void updateContent();
    void showPage (juce::Component& page);
    void updateButtons();
    void updateLogoColours();
    void relistenConversations();
    void forgetConversations();
    void addTutorialSteps();
    void startTutorialIfNeeded();
    void showSettingsMenu();
    void applyDpiScaleOnce();

    bool dpiScaleApplied = false;
    OqAssistantServer& server;
    std::function<void()> onClose;
    std::unique_ptr<OqLookAndFeel> lookAndFeel;
    TutorialManager tutorial { *this };
    bool tutorialChecked = false;
    AnimatedLogo logo;
    juce::ImageButton newButton, historyButton, settingsButton;
    LoginComponent loginComponent;
    ChatComponent chatComponent;
    HistoryComponent historyComponent;
    DatasetComponent datasetComponent;
    bool settingsMenuOpen = false;
    std::unordered_map<ClientConversation*, std::shared_ptr<ClientConversation>> listenedConversations;
    ForegroundAlwaysOnTop alwaysOnTop { *this };

    JUCE_DECLARE_NON_COPYABLE (AssistantWindow)
};

/** Makes a new OqLookAndFeel, makes it JUCE's default look-and-feel and builds the window
    with it, hidden. Message thread. */
std::unique_ptr<AssistantWindow> createAssistantWindow (OqAssistantServer& server, std::function<void()> onClose);

} // namespace oq
