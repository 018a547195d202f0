/*
 * Builds the window and keeps it in step with the server. Sign-in, server and conversation
 * callbacks change no widgets themselves: they call updateContent(), updateButtons() or
 * updateLogoColours(), which read the server's present state afresh, so they can run in any order
 * and repeatedly. Clicks go the other way, into the server or the settings menu. The DPI scale and
 * the tutorial each wait behind a flag, tried from several callbacks until their conditions hold.
 */
#include "window/AssistantWindow.h"

#include "window/IconImages.h"
#include "window/WinDPIHelper.h"

#include <OqResources.h>

namespace oq
{
namespace
{
    constexpr int titleBarSize = 32;
} // namespace

// The background colour is read in the base-class initialiser, which runs before any member's, so
// ownLookAndFeel still holds the object there; the lookAndFeel member takes it over afterwards. It
// must not be null.
AssistantWindow::AssistantWindow (OqAssistantServer& s, std::unique_ptr<OqLookAndFeel> ownLookAndFeel, std::function<void()> close)
    : juce::DocumentWindow ("", ownLookAndFeel->findColour (juce::ResizableWindow::backgroundColourId), juce::DocumentWindow::closeButton, false),
      server (s),
      onClose (std::move (close)),
      lookAndFeel (std::move (ownLookAndFeel)),
      loginComponent (*s.getApi().getAuth()),
      chatComponent (s),
      historyComponent (s),
      datasetComponent (s.getDatasetBuilder())
{
    setSize (500, 500);
    setResizable (true, true);
    setResizeLimits (300, 300, 10000, 10000);
    setTitleBarHeight (titleBarSize);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);

    addAndMakeVisible (newButton);
    newButton.addListener (this);
    addAndMakeVisible (historyButton);
    historyButton.addListener (this);
    addAndMakeVisible (logo);
    // Clicks on the logo fall through to the title bar, which can still be dragged there.
    logo.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (settingsButton);
    settingsButton.addListener (this);

    server.getApi().getAuth()->addListener (this);
    server.addListener (this);

    addTutorialSteps();
    // This calls lookAndFeelChanged(), which gives the three icon buttons their images.
    setLookAndFeel (lookAndFeel.get());

    relistenConversations();
    updateContent();
    updateButtons();
    updateLogoColours();

    // Added to the desktop only now, at its final size: every size set before this on a
    // native window (DocumentWindow's own limits make it 128 x 128) is a configure request
    // to the window manager, and a slow one reports such a stale size after the newer
    // request was made, which JUCE then keeps.
    addToDesktop();
}

AssistantWindow::~AssistantWindow()
{
    // The settings menu would notice that its button is gone only when the mouse moves
    // over it, and stay on the desktop, modal, until then.
    if (settingsMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // All of this runs while the members still exist. The base class outlives the lookAndFeel
    // member and the pages, so it must let go of both here; the pages aren't owned by it and are
    // only detached.
    tutorial.stop();
    server.getApi().getAuth()->removeListener (this);
    server.removeListener (this);
    forgetConversations();
    setLookAndFeel (nullptr);
    clearContentComponent();
}

std::unique_ptr<AssistantWindow> createAssistantWindow (OqAssistantServer& server, std::function<void()> onClose)
{
    auto lookAndFeel = std::make_unique<OqLookAndFeel>();
    // Set before the window is built, because components without a parent fall back to the default
    // look-and-feel, as the pages do while the constructor makes them.
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    return std::make_unique<AssistantWindow> (server, std::move (lookAndFeel), std::move (onClose));
}

//==============================================================================
void AssistantWindow::addTutorialSteps()
{
    // The chat's controls in this window's coordinates, with the page's y but not its x;
    // the input's target is moved left, so that the bubble sits at the window's left edge.
    const auto chatTarget = [this] (const juce::Component& control, int shiftLeft)
    {
        const auto chat = chatComponent.getBounds();
        const auto bounds = control.getBounds();
        return juce::Rectangle<int> (bounds.getX() - shiftLeft, chat.getY() + bounds.getY(), bounds.getWidth(), bounds.getHeight());
    };

    // Targets are functions, so each call reads the current layout. In a chat 500 px wide this one
    // moves 200 px to the left.
    tutorial.addStep ("Describe your desired sound.", [this, chatTarget]
                      { return chatTarget (chatComponent.getEditor(), (int) (0.4 * chatComponent.getWidth())); });
    tutorial.addStep ("Send it to O.Q.", [this, chatTarget] { return chatTarget (chatComponent.getPostButton(), 0); });
    tutorial.addStep ("When you're ready for a new sound, start a new conversation.", [this] { return newButton.getBounds(); });
    tutorial.addStep ("View and load conversation history.", [this] { return historyButton.getBounds(); });
    tutorial.addStep ("Change Settings and response detail.", [this] { return settingsButton.getBounds(); });
}

void AssistantWindow::startTutorialIfNeeded()
{
    // Leaves tutorialChecked false while the window is hidden or has no user, so a later
    // visibility or button update tries again. Once both hold, the setting is looked at a single
    // time per window.
    if (! isShowing() || tutorialChecked || server.getUser() == nullptr)
        return;

    tutorialChecked = true;

    if (server.getSettingsFile().getValue (tutorialSettingsKey, {}) == "false")
        return;

    // Deferred until the current callback has finished; the SafePointer covers a window destroyed
    // in between. The setting is written only after the start, so in that case the tutorial is
    // still due next time.
    juce::MessageManager::callAsync ([window = juce::Component::SafePointer<AssistantWindow> (this)]
    {
        if (window == nullptr)
            return;

        window->tutorial.start();
        window->server.getSettingsFile().setValue (tutorialSettingsKey, "false");
    });
}

//==============================================================================
void AssistantWindow::relistenConversations()
{
    // Removing the old registrations first keeps this window from being added twice to a
    // conversation that stays in the list. The map shares ownership, so a conversation the server
    // has dropped is still alive when its listener is removed.
    forgetConversations();

    for (const auto& conversation : server.getConversations())
    {
        conversation->addListener (this);
        listenedConversations.emplace (conversation.get(), conversation);
    }
}

void AssistantWindow::forgetConversations()
{
    for (const auto& [pointer, conversation] : listenedConversations)
        conversation->removeListener (this);

    listenedConversations.clear();
}

void AssistantWindow::updateContent()
{
    if (server.getApi().getAuth()->getState() != Auth::State::signedIn)
    {
        showPage (loginComponent);
        return;
    }

    juce::Component* page = nullptr;

    switch (server.getViewMode())
    {
        case ViewMode::chat:     page = &chatComponent; break;
        case ViewMode::history:  page = &historyComponent; break;
        case ViewMode::datasets: page = &datasetComponent; break;
    }

    // A view mode outside the cases above leaves the present page in place.
    if (page == nullptr)
        return;

    showPage (*page);
    // A page that was off the window had no parent, and so missed look-and-feel changes passed
    // down to the children; it catches up here.
    page->sendLookAndFeelChange();
}

void AssistantWindow::showPage (juce::Component& page)
{
    // The page taken off is hidden, so that each page hears when it is shown or hidden:
    // setContentNonOwned only removes one child and adds the other.
    if (auto* shown = getContentComponent(); shown != nullptr && shown != &page)
        shown->setVisible (false);

    // With false, the window keeps its size and the page is fitted to it.
    setContentNonOwned (&page, false);
}

void AssistantWindow::updateButtons()
{
    const auto& user = server.getUser();
    const auto view = server.getViewMode();
    // The dataset page hides both buttons even with a user present.
    const auto show = user != nullptr && (view == ViewMode::chat || view == ViewMode::history);

    if (show)
        startTutorialIfNeeded();

    for (auto* button : { &newButton, &historyButton })
    {
        button->setVisible (show);
        button->setEnabled (user != nullptr);
        button->setAlpha (user != nullptr ? 1.0f : 0.5f);
    }

    // The toggle states only mirror the server and the menu, so setting them must not notify
    // anyone.
    historyButton.setToggleState (view == ViewMode::history, juce::dontSendNotification);
    settingsButton.setToggleState (settingsMenuOpen, juce::dontSendNotification);
}

void AssistantWindow::updateLogoColours()
{
    if (server.isBusy())
    {
        logo.removeColour (OqLookAndFeel::logoColourId);
        logo.removeColour (OqLookAndFeel::logoSecondaryColourId);
        return;
    }

    // While idle both colours are the same, so the logo's sweep goes on but can't be seen. When
    // busy, the overrides are removed and the two differing colours are looked up outside the logo
    // again.
    const auto icon = getLookAndFeel().findColour (OqLookAndFeel::iconColourId);
    logo.setColour (OqLookAndFeel::logoColourId, icon);
    logo.setColour (OqLookAndFeel::logoSecondaryColourId, icon);
}

void AssistantWindow::setSettingsMenuOpen (bool open)
{
    settingsMenuOpen = open;
    updateButtons();
}

//==============================================================================
void AssistantWindow::applyDpiScaleOnce()
{
    if (dpiScaleApplied)
        return;

    const auto scale = WinDPIHelper::getScaleForWindow (this);

    // The flag stays false here, so the next visibility or hierarchy change tries again.
    if (! WinDPIHelper::isApplicableScale (scale))
        return;

    // This scales every JUCE window in the process, not just this one.
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    dpiScaleApplied = true;
    resized();
}

void AssistantWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    applyDpiScaleOnce();
    startTutorialIfNeeded();
}

void AssistantWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    applyDpiScaleOnce();
}

void AssistantWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();

    const auto icon = getLookAndFeel().findColour (OqLookAndFeel::iconColourId);
    const auto highlight = getLookAndFeel().findColour (OqLookAndFeel::iconHighlightColourId);

    const IconColours colours { icon, icon.withMultipliedBrightness (1.2f), highlight };

    setIconButtonImages (newButton, resources::new_png, resources::new_pngSize, colours);
    setIconButtonImages (historyButton, resources::history_png, resources::history_pngSize, colours);
    setIconButtonImages (settingsButton, resources::settings_png, resources::settings_pngSize, colours);
}

void AssistantWindow::resized()
{
    juce::DocumentWindow::resized();

    // At 500 px wide with a 32 px bar, the logo spans x 200 to 300, the new button 16 to 32,
    // history 42 to 70 and settings 444 to 460, leaving 468 to 500 for the close button.
    const auto a = getTitleBarHeight();
    const auto bounds = getLocalBounds();

    logo.setBounds (bounds.getX() + (bounds.getWidth() - 100) / 2, bounds.getY() + 4, 100, juce::jmax (0, a - 8));

    auto titleBar = bounds.withHeight (a);
    titleBar.removeFromLeft (juce::jmin (bounds.getWidth(), 8));
    const auto newSlot = titleBar.removeFromLeft (a);
    const auto historySlot = titleBar.removeFromLeft (a);
    titleBar.removeFromRight (a); // the close button's
    const auto settingsSlot = titleBar.removeFromRight (a);

    newButton.setBounds (newSlot.reduced (8));
    historyButton.setBounds (historySlot.reduced (2, 8));
    settingsButton.setBounds (settingsSlot.reduced (8));

    // Comes last, since the tutorial's targets are the bounds set above and, through the base
    // class, the page's.
    tutorial.reposition();
}

void AssistantWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
void AssistantWindow::authStateChanged()
{
    // The page depends on the sign-in state, the buttons on the user, which is reported separately
    // by assistantUserChanged().
    updateContent();
}

void AssistantWindow::assistantUserChanged()
{
    updateContent();
    updateButtons();
}

void AssistantWindow::assistantViewModeChanged()
{
    updateContent();
    updateButtons();
}

void AssistantWindow::assistantUserErrorChanged()
{
    updateButtons();
}

void AssistantWindow::assistantConversationsChanged()
{
    relistenConversations();
    updateButtons();
}

void AssistantWindow::assistantCurrentConversationChanged()
{
    updateButtons();
}

void AssistantWindow::assistantActivityChanged()
{
    updateLogoColours();
}

void AssistantWindow::conversationRoundsChanged (ClientConversation*)
{
    updateButtons();
}

void AssistantWindow::buttonClicked (juce::Button* button)
{
    if (button == &newButton)
    {
        server.startLocalConversation (false, {}, {}, true);
        updateButtons();
    }
    else if (button == &historyButton)
    {
        // The page isn't switched here; that happens in assistantViewModeChanged(), as for a mode
        // change from elsewhere.
        server.setViewMode (server.getViewMode() == ViewMode::history ? ViewMode::chat : ViewMode::history);
    }
    else if (button == &settingsButton)
    {
        showSettingsMenu();
    }
}

} // namespace oq
