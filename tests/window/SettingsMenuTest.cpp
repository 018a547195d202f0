/*
 * Tests the settings menu from three sides: the items built for a given sign-in state, the popup
 * as it shows on the desktop, and the handler that turns a chosen id into an action. Content tests
 * flatten a built menu into plain lines and compare texts, ids, ticks and colours without showing
 * anything. Action tests call the handler with an id and read the effect from the server, the auth
 * state, the settings file or a record file. Scripts written by the fixture's constructor fill
 * that record file; BROWSER and PATH lead to them, so both must be set before a test launches
 * anything.
 */
#include "AssistantWindowFixture.h"

#include "window/Palette.h"
#include "window/SettingsMenu.h"
#include "window/UserGuide.h"

#include <cstdlib>

namespace
{
    using oq::SettingsMenu::itemId;

    // Copies of an item's fields, so the lines stay usable after the menu is gone. Most callers
    // pass linesOf a temporary menu that dies at the end of the statement.
    struct MenuLine
    {
        std::string text;
        int id = 0;
        bool ticked = false;
        bool separator = false;
        bool hasSubMenu = false;
        juce::Colour colour;
    };

    std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuLine> lines;

        // Walks the top level only, so the entries of a submenu do not appear here; the detail
        // test passes the submenu in by itself. next() has to succeed before getItem() may be
        // read.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // The braces fill MenuLine in declaration order. Reordering its bool members would
            // still compile and silently swap their meanings.
            lines.push_back ({ item.text.toStdString(), item.itemID, item.isTicked, item.isSeparator, item.subMenu != nullptr, item.colour });
        }

        return lines;
    }

    std::vector<std::string> textsOf (const std::vector<MenuLine>& lines)
    {
        std::vector<std::string> texts;

        // A separator has no text of its own, so it gets a visible mark and its position is
        // checked in the same comparison as the other entries.
        for (const auto& line : lines)
            texts.push_back (line.separator ? "---" : line.text);

        return texts;
    }

    class SettingsMenuTest : public oqtest::AssistantWindowFixture
    {
    protected:
        SettingsMenuTest()
        {
            // createTempFile only picks an unused name and creates nothing, so the directory has
            // to be made before the scripts can be written into it.
            folder = juce::File::createTempFile ("menu");
            folder.createDirectory();
            record = folder.getChildFile ("opened.txt");

            // Stand-ins for the browser and for xdg-open that write down what they were given.
            const auto recorder = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\n";
            const auto browser = folder.getChildFile ("browser");
            const auto opener = folder.getChildFile ("bin").getChildFile ("xdg-open");
            opener.getParentDirectory().createDirectory();

            for (const auto& program : { browser, opener })
            {
                // Each run of the script appends its first argument as one line, and the quotes
                // around $1 keep an argument with spaces on that single line. The "\n" line ending
                // matters: JUCE writes "\r\n" by default, and the system would then look for an
                // interpreter whose name ends in a carriage return.
                program.replaceWithText (recorder, false, false, "\n");
                program.setExecutePermission (true);
            }

            ::setenv ("BROWSER", browser.getFullPathName().toRawUTF8(), 1);
            // The folder goes in front of the old PATH, so this xdg-open is found before an
            // installed one while other programs can still be found.
            const auto* path = std::getenv ("PATH");
            ::setenv ("PATH", (opener.getParentDirectory().getFullPathName() + ":" + (path != nullptr ? path : "")).toRawUTF8(), 1);
        }

        ~SettingsMenuTest() override
        {
            ::unsetenv ("BROWSER");
            // Takes both scripts and the record file with it. Each test has its own fixture object
            // and folder, so opened() starts out empty.
            folder.deleteRecursively();
        }

        /** The handler as the menu would call it, for the sign-in state as it is now. */
        void choose (oq::AssistantWindow& window, int id)
        {
            auto& auth = *api->getAuth();
            // The session decides what id 0x90000 means: sign out with one, sign in without. A
            // test that needs an outdated state builds the handler itself with a fixed flag.
            oq::SettingsMenuHandler (window, auth, auth.getSession() != nullptr) (id);
        }

        // One entry per launch, in the order written. A record file that does not exist yet reads
        // as an empty string and gives an empty list, so the size can be polled before the first
        // launch has written.
        juce::StringArray opened() const
        {
            juce::StringArray lines;
            lines.addLines (record.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

        juce::String onDisk (const char* key) const
        {
            // Opens the file afresh, so changes still held in the server's memory are not seen and
            // callers must call saveChanges() first. The fallback text tells a missing key from
            // one stored with an empty value.
            return juce::PropertiesFile (oq::SettingsFile::getDefaultFile(), {}).getValue (key, "(absent)");
        }

        /** Clicks the settings button until the popup menu's own desktop window shows,
            and returns it (null after thirty seconds). JUCE dismisses a menu as soon as
            another program takes the focus, which other window tests on the same X
            server do, so a menu that closes at once is asked for again. */
        static juce::Component* showMenuWindow (oq::AssistantWindow& window)
        {
            // The deadline is checked between rounds, so a round already begun runs to its end.
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;

            while (juce::Time::getMillisecondCounter() < deadline)
            {
                // Starts as null in each round, so a pointer to a menu that closed in an earlier
                // round cannot be returned.
                juce::Component* menuWindow = nullptr;

                if (! window.isSettingsMenuOpen())
                {
                    // triggerClick only posts the click; the button reacts while messages are
                    // pumped.
                    window.getSettingsButton().triggerClick();
                    oqtest::pumpUntil ([&] { return window.isSettingsMenuOpen(); }, 5000);
                }

                oqtest::pumpUntil ([&]
                {
                    // Any showing desktop component other than the assistant's window counts as
                    // the menu, and the last one found wins.
                    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &window && c->isShowing())
                            menuWindow = c;

                    // A menu that has closed ends the wait too, so the outer loop can click again
                    // at once instead of sitting out the timeout.
                    return menuWindow != nullptr || ! window.isSettingsMenuOpen();
                }, 5000);

                // Both conditions are needed, because the component may have been found just as
                // the menu was closing.
                if (menuWindow != nullptr && window.isSettingsMenuOpen())
                    return menuWindow;
            }

            return nullptr;
        }

        juce::File folder, record;
    };
} // namespace

TEST_F (SettingsMenuTest, idsDecodeIntoGroupAndValueOnlyInsideTheMenusRange)
{
    // An empty item means that decode must refuse the id.
    struct Case
    {
        int id;
        std::optional<std::pair<int, int>> item;
    };

    // The upper 16 bits hold the group plus one and the lower 16 the value: 0x10002 gives group 1
    // - 1 = 0 and value 2, and 0x9FFFF gives group 8 and value 0xFFFF. The cases sit on both edges
    // of the range, so 0xFFFF and 0xA0000 are refused.
    for (const auto& c : { Case { 0, {} }, Case { 0xFFFF, {} }, Case { -1, {} }, Case { 0x10000, std::pair (0, 0) },
                           Case { 0x10002, std::pair (0, 2) }, Case { 0x50000, std::pair (4, 0) },
                           Case { 0x9FFFF, std::pair (8, 0xFFFF) }, Case { 0xA0000, {} } })
    {
        const auto decoded = oq::SettingsMenu::decode (c.id);
        // Has to stop the test on a mismatch, because c.item is dereferenced below whenever decode
        // returned something.
        ASSERT_EQ (decoded.has_value(), c.item.has_value()) << c.id;

        if (decoded)
        {
            EXPECT_EQ (decoded->group, c.item->first) << c.id;
            EXPECT_EQ (decoded->value, c.item->second) << c.id;
        }
    }
}

TEST_F (SettingsMenuTest, signedOutTheMenuHoldsOnlyDetailAnimationAndSignIn)
{
    auto& s = makeWindowServer();
    const auto lines = linesOf (oq::SettingsMenu::build (s, *api->getAuth()));

    EXPECT_EQ (textsOf (lines), (std::vector<std::string> { "Detail", "Animation", "---", "Sign In" }));
    EXPECT_TRUE (lines[0].hasSubMenu);
    EXPECT_EQ (lines[1].id, 0x50000);
    EXPECT_TRUE (lines[1].ticked) << "the animation is on by default";
    EXPECT_EQ (lines[3].id, 0x90000);
}

TEST_F (SettingsMenuTest, signedInTheDatasetUserAloneGetsDatasetsAndSignOutIsInTheCautionColour)
{
    signIn();

    for (const auto* userId : { "u1", "u2" })
    {
        // Each pass gets a fresh server. The id given to makeWindowServer stays "u1" while the
        // signed-in user changes, so the two match in the first pass only.
        releaseServer();
        auto& s = makeWindowServer ("u1");
        giveUser (userId);
        const auto lines = linesOf (oq::SettingsMenu::build (s, *api->getAuth()));

        std::vector<std::string> expected { "Detail", "Animation", "---", "My Account" };

        if (juce::String (userId) == "u1")
            expected.push_back ("Datasets");

        // The list has seven lines for "u1" and six for "u2". That is why the checks after the
        // loop count the last two entries from the end.
        expected.insert (expected.end(), { "User Guide", "Sign Out" });
        EXPECT_EQ (textsOf (lines), expected) << userId;

        for (const auto& line : lines)
        {
            const auto isSignOut = line.text == "Sign Out";
            // A default juce::Colour() is what an item carries when no colour was set, so this
            // also proves that the other entries are left uncoloured.
            EXPECT_EQ (line.colour, isSignOut ? oq::Palette::caution : juce::Colour()) << line.text;
            EXPECT_FALSE (line.ticked && line.text != "Animation") << line.text;
        }

        EXPECT_EQ (lines.back().id, 0x90000);
        EXPECT_EQ (lines[3].id, 0x60000);
        EXPECT_EQ (lines[lines.size() - 2].id, 0x80000);
    }
}

TEST_F (SettingsMenuTest, theDetailSubmenuTicksOnlyTheCurrentLevel)
{
    auto& s = makeWindowServer();

    for (const auto level : { oq::AssistantServer::low, oq::AssistantServer::medium, oq::AssistantServer::high })
    {
        s.setVerbosity (level, false);
        const auto menu = oq::SettingsMenu::build (s, *api->getAuth());
        // The iterator points into the menu, so the menu needs a name that keeps it alive until
        // the submenu has been read.
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        ASSERT_NE (it.getItem().subMenu, nullptr);

        const auto detail = linesOf (*it.getItem().subMenu);
        ASSERT_EQ (textsOf (detail), (std::vector<std::string> { "Concise", "Moderate", "Descriptive" }));

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (detail[(size_t) i].id, 0x10000 + i);
            // The level's number must equal its row in the submenu. For a level numbered 1, only
            // "Moderate" with id 0x10001 may be ticked.
            EXPECT_EQ (detail[(size_t) i].ticked, i == (int) level) << detail[(size_t) i].text << " at level " << (int) level;
        }
    }
}

TEST_F (SettingsMenuTest, theSettingsButtonShowsTheMenuToggledAndDismissingOnlyReleasesIt)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();
    // Both values are noted before the menu opens, since dismissing it must leave them as they
    // were. JUCE reports a dismissal as id 0, which decode refuses.
    const auto verbosity = server->getVerbosity();
    const auto animation = server->isBackgroundAnimationEnabled();

    ASSERT_NE (showMenuWindow (window), nullptr);
    EXPECT_TRUE (window.isSettingsMenuOpen());
    EXPECT_TRUE (window.getSettingsButton().getToggleState());
    juce::PopupMenu::dismissAllActiveMenus();

    EXPECT_TRUE (oqtest::pumpUntil ([&] { return ! window.isSettingsMenuOpen(); }));
    EXPECT_FALSE (window.getSettingsButton().getToggleState());
    EXPECT_EQ (server->getVerbosity(), verbosity);
    EXPECT_EQ (server->isBackgroundAnimationEnabled(), animation);
    EXPECT_EQ (server->getViewMode(), oq::ViewMode::chat);
    EXPECT_EQ (api->getAuth()->getState(), oq::Auth::State::signedIn);
}

TEST_F (SettingsMenuTest, theShownMenuHangsBelowTheSettingsButton)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();

    auto* menuWindow = showMenuWindow (window);
    ASSERT_NE (menuWindow, nullptr);

    const auto button = window.getSettingsButton().getScreenBounds();
    // Allows an overlap of two pixels: with the button's bottom at 40, a menu starting at 38
    // passes and one at 37 fails.
    EXPECT_GE (menuWindow->getScreenY(), button.getBottom() - 2);
    oqtest::saveScreenshot (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()), "settings-menu-signed-in");
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return ! window.isSettingsMenuOpen(); }));
}

TEST_F (SettingsMenuTest, releasingTheServerWhileTheMenuIsOpenDismissesItHarmlessly)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();

    ASSERT_NE (showMenuWindow (window), nullptr);
    // The window reference must not be used after this, so the checks below ask only the desktop
    // and the modal manager.
    releaseServer();

    // The menu goes with its window: nothing of the assistant stays on the desktop or
    // holds the keyboard as a modal component.
    EXPECT_TRUE (oqtest::pumpUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (SettingsMenuTest, chosenDetailAndAnimationAreStoredInTheSettingsFile)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();

    choose (window, itemId (oq::SettingsMenu::detailGroup, oq::AssistantServer::low));
    EXPECT_EQ (server->getVerbosity(), oq::AssistantServer::low);
    // Forces the write, because onDisk reads the file and not the server's memory.
    ASSERT_TRUE (server->getSettingsFile().saveChanges());
    EXPECT_EQ (onDisk ("last_saved_verbosity_level"), "Verbosity_Low");

    const auto animation = server->isBackgroundAnimationEnabled();
    choose (window, 0x50000);
    EXPECT_EQ (server->isBackgroundAnimationEnabled(), ! animation);
    ASSERT_TRUE (server->getSettingsFile().saveChanges());
    // The key stores the opposite of the server's flag, so "true" here means that the animation is
    // off. This relies on the test starting with it on.
    EXPECT_EQ (onDisk ("background_animation_disabled"), "true");

    choose (window, 0x50000);
    EXPECT_EQ (server->isBackgroundAnimationEnabled(), animation) << "chosen twice restores it";
    ASSERT_TRUE (server->getSettingsFile().saveChanges());
    // Switching the animation back on leaves the key in place with an empty value; a removed key
    // would read "(absent)".
    EXPECT_EQ (onDisk ("background_animation_disabled"), "");

    // The id 0x10007 lies inside the menu's range and decodes to group 0, value 7, so the range
    // check alone does not stop it.
    choose (window, itemId (oq::SettingsMenu::detailGroup, 7));
    EXPECT_EQ (server->getVerbosity(), oq::AssistantServer::low) << "no detail level of that value";
}

TEST_F (SettingsMenuTest, myAccountAndTheUserGuideOpenWithoutAShell)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();

    // A shell given this name unquoted or in double quotes would run the touch command and leave a
    // file called "pwned" behind.
    const auto data = folder.getChildFile ("data $(touch pwned)");
    data.getChildFile ("doc").createDirectory();
    ::setenv ("XDG_DATA_DIRS", ("relative:" + data.getFullPathName() + ":/usr/share").toRawUTF8(), 1);
    const auto guide = data.getChildFile ("doc/OQ/O.Q. User Guide.pdf").getFullPathName();
    // The relative entry is passed over and the folder under the first absolute one is used. Only
    // "doc" was created, so the path is returned although no such PDF exists.
    EXPECT_EQ (oq::getUserGuideFile(), guide);

    // Each launch runs on its own, so the second waits until the first has written.
    choose (window, 0x60000);
    ASSERT_TRUE (oqtest::pumpUntil ([this] { return opened().size() == 1; }));
    choose (window, 0x80000);
    ASSERT_TRUE (oqtest::pumpUntil ([this] { return opened().size() == 2; }));
    EXPECT_EQ (opened()[0], oq::SettingsMenu::accountPageAddress);
    EXPECT_EQ (opened()[1], guide) << "the path as one argument, nothing interpreted";
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (data.getParentDirectory().getChildFile ("pwned").exists());
}

TEST_F (SettingsMenuTest, withoutTheProgramsFolderTheGuideIsLookedForUnderTheCommonApplicationData)
{
    ::setenv ("XDG_DATA_DIRS", folder.getChildFile ("nothing-here").getFullPathName().toRawUTF8(), 1);

    // XDG_DATA_DIRS names a directory that was never made, so no entry can match and the fallback
    // applies. The expectation asks JUCE for the base folder, which differs between platforms.
    const auto expected = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                              .getChildFile ("Microsoft/Windows/Start Menu/Programs/OQ");
    EXPECT_EQ (oq::getUserGuideFolder(), expected);
    EXPECT_EQ (oq::getUserGuideFile(), expected.getChildFile ("O.Q. User Guide.pdf").getFullPathName());
}

TEST_F (SettingsMenuTest, datasetsSwitchesTheView)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();

    // The handler is called directly, so the Datasets action is tested apart from whether the menu
    // would list it.
    choose (window, 0x70000);
    EXPECT_EQ (server->getViewMode(), oq::ViewMode::datasets);
    EXPECT_FALSE (window.getNewButton().isVisible());
}

TEST_F (SettingsMenuTest, signOutActsOnTheStateWhenTheMenuWasBuilt)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    auto& auth = *api->getAuth();

    oq::SettingsMenuHandler (window, auth, true) (0x90000);
    // The state changes within the call, but the sign-out finishes only while messages are pumped.
    EXPECT_EQ (auth.getState(), oq::Auth::State::signingOut);
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return auth.getState() == oq::Auth::State::signedOut; }));
    EXPECT_FALSE (sessionFile().exists());
    EXPECT_EQ (window.getContentComponent(), &window.getLoginComponent());

    // Built while signed in, chosen after the session ended: still a sign-out.
    oq::SettingsMenuHandler (window, auth, true) (0x90000);
    // A handler that went by the present state would start a sign-in here, and the state would be
    // signingIn instead.
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return auth.getState() == oq::Auth::State::signedOut; }));
}

TEST_F (SettingsMenuTest, signInStartsTheBrowserSignIn)
{
    makeWindowServer();
    auto& window = showWindow();
    auto& auth = *api->getAuth();

    choose (window, 0x90000);
    EXPECT_EQ (auth.getState(), oq::Auth::State::signingIn);
    // Ends the attempt so that it does not run on past the test; the state returns to signedOut
    // only while messages are pumped.
    auth.cancelSignIn();
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return auth.getState() == oq::Auth::State::signedOut; }, 15000));
}

TEST_F (SettingsMenuTest, aHandlerWhoseWindowIsGoneDoesNothing)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    // Built while the window still exists; releasing the server then destroys the window but not
    // the auth object, which belongs to api. Had the handler acted, the state would read
    // signingOut.
    const oq::SettingsMenuHandler handler (window, *api->getAuth(), true);

    releaseServer();
    handler (0x90000);
    EXPECT_EQ (api->getAuth()->getState(), oq::Auth::State::signedIn);
}
