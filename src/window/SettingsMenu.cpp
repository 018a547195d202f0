/*
 * Builds the settings menu, opens it from the window and carries out the choice. An item's group
 * and value travel as one integer: build() packs them with itemId(), the menu hands the id back
 * later, and SettingsMenuHandler unpacks it with decode(). The menu is a snapshot, so its ticks
 * and its sign-in entry show the state at opening time. The handler runs after the menu closes and
 * therefore keeps only weak references to the window and the sign-in.
 */
#include "window/SettingsMenu.h"

#include "BuiltInSettings.h"
#include "platform/BrowserLauncher.h"
#include "platform/DocumentLauncher.h"
#include "window/AssistantWindow.h"
#include "window/Palette.h"
#include "window/UserGuide.h"

namespace oq
{

const char* const SettingsMenu::accountPageAddress = builtin::accountPageUrl;

// Accepts 0x10000 to 0x9FFFF. For example, 0x10002 gives group 0 with value 2, and 0x50000 gives
// group 4 with value 0. Ids between the defined groups, such as 0x30000, also pass and end in the
// handler's default case.
std::optional<SettingsMenu::Item> SettingsMenu::decode (int id)
{
    if (id < itemId (detailGroup) || id > itemId (signInOutGroup, 0xFFFF))
        return {};

    return Item { (id - 0x10000) >> 16, id & 0xFFFF };
}

juce::PopupMenu SettingsMenu::build (const OqAssistantServer& server, const Auth& auth)
{
    juce::PopupMenu detail;
    const auto verbosity = server.getVerbosity();
    detail.addItem (itemId (detailGroup, AssistantServer::low), "Concise", true, verbosity == AssistantServer::low);
    detail.addItem (itemId (detailGroup, AssistantServer::medium), "Moderate", true, verbosity == AssistantServer::medium);
    detail.addItem (itemId (detailGroup, AssistantServer::high), "Descriptive", true, verbosity == AssistantServer::high);

    juce::PopupMenu menu;
    menu.addSubMenu ("Detail", detail);
    menu.addItem (itemId (animationGroup), "Animation", true, server.isBackgroundAnimationEnabled());
    menu.addSeparator();

    // The account and guide entries need a session, and "Datasets" needs a dataset user as well.
    if (auth.getSession() != nullptr)
    {
        menu.addItem (itemId (accountGroup), "My Account");

        if (server.isDatasetUser())
            menu.addItem (itemId (datasetsGroup), "Datasets");

        menu.addItem (itemId (userGuideGroup), "User Guide");
        menu.addColouredItem (itemId (signInOutGroup), "Sign Out", Palette::caution);
    }
    else
    {
        menu.addItem (itemId (signInOutGroup), "Sign In");
    }

    return menu;
}

//==============================================================================
void AssistantWindow::showSettingsMenu()
{
    auto& auth = *server.getApi().getAuth();
    const auto signedIn = auth.getSession() != nullptr;
    auto menu = SettingsMenu::build (server, auth);

    // The handler clears this again, also when the menu is dismissed.
    setSettingsMenuOpen (true);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (settingsButton),
                        SettingsMenuHandler (*this, auth, signedIn));
}

//==============================================================================
SettingsMenuHandler::SettingsMenuHandler (AssistantWindow& w, Auth& a, bool signedIn)
    : window (&w),
      auth (a.weak_from_this()),
      signedInAtMenuTime (signedIn)
{
}

void SettingsMenuHandler::operator() (int chosenId) const
{
    auto* const target = window.getComponent();

    if (target == nullptr)
        return;

    // Comes before decoding, so that a dismissed menu (id 0) releases the button too.
    target->setSettingsMenuOpen (false);

    const auto item = SettingsMenu::decode (chosenId);

    if (! item.has_value())
        return;

    auto& server = target->getServer();

    switch (item->group)
    {
        case SettingsMenu::detailGroup:
            // The id format allows values up to 0xFFFF, so the value is checked before it becomes
            // a Verbosity.
            if (item->value <= AssistantServer::high)
                server.setVerbosity ((AssistantServer::Verbosity) item->value, true);
            break;

        case SettingsMenu::animationGroup:
            // Flips the setting as it stands now, not as the menu showed it.
            server.setBackgroundAnimationEnabled (! server.isBackgroundAnimationEnabled(), true);
            break;

        case SettingsMenu::accountGroup:
            platform::startBrowser (SettingsMenu::accountPageAddress);
            break;

        case SettingsMenu::datasetsGroup:
            server.setViewMode (ViewMode::datasets);
            break;

        case SettingsMenu::userGuideGroup:
            platform::openDocument (juce::File (getUserGuideFile()));
            break;

        case SettingsMenu::signInOutGroup:
            // Follows the entry the user saw: if the session ended while the menu was open, "Sign
            // Out" still signs out and doesn't start a sign-in.
            if (const auto signIn = auth.lock())
            {
                if (signedInAtMenuTime)
                    signIn->signOut (true);
                else
                    signIn->signIn();
            }
            break;

        default:
            break;
    }
}

} // namespace oq
