#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace oq
{

class AssistantWindow;
class Auth;
class OqAssistantServer;

/** The settings menu of the window's title bar. Item ids are 0x10000 x (group + 1) plus a
    value in the low 16 bits. Message thread only.
*/
namespace SettingsMenu
{
    enum Group
    {
        detailGroup = 0,
        animationGroup = 4,
        accountGroup = 5,
        datasetsGroup = 6,
        userGuideGroup = 7,
        signInOutGroup = 8
    };

    constexpr int itemId (int group, int value = 0) { return 0x10000 * (group + 1) + value; }

    struct Item
    {
        int group;
        int value;
    };

    /** The group and value of a chosen id; empty for 0 (dismissed) and ids outside the
        menu's range. */
    std::optional<Item> decode (int id);

    /** The menu as the server and the sign-in state stand now. */
    juce::PopupMenu build (const OqAssistantServer& server, const Auth& auth);

    /** The account service's web page, opened by "My Account": a build setting. */
    extern const char* const accountPageAddress;
} // namespace SettingsMenu

/** What the settings menu does with the chosen item: it releases the settings button,
    then acts on the server, the sign-in or the desktop. Does nothing once the window or
    the sign-in is gone. "Sign In" and "Sign Out" follow the sign-in state when the menu
    was built. Message thread only.
*/
class SettingsMenuHandler
{
public:
    SettingsMenuHandler (AssistantWindow& window, Auth& auth, bool signedInAtMenuTime);

    void operator() (int chosenId) const;

private:
    juce::Component::SafePointer<AssistantWindow> window;
    std::weak_ptr<Auth> auth;
    bool signedInAtMenuTime;
};

} // namespace oq
