#pragma once

#include "WindowTestSupport.h"
#include "assistant/ServerFixture.h"
#include "platform/SettingsFolder.h"
#include "signin/SignInTestSupport.h"
#include "window/AssistantWindow.h"
#include "window/WinDPIHelper.h"

namespace oqtest
{

/** An assistant server in this process with the library's own window, the real Auth and
    a recording host; the services sit at a closed loopback port. Signed out unless the
    test signs in before making the server. The window needs an X display with a window
    manager. Screen scale lookups and the desktop's scale factor are reset afterwards.
*/
class AssistantWindowFixture : public ServerFixture
{
protected:
    ~AssistantWindowFixture() override
    {
        releaseServer();
        WinDPIHelper::setScaleLookup ({});

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    /** Writes a session of the user "ann" that expires in ten years and makes a new API
        object, which reads it: signed in without any request. */
    void signIn()
    {
        ASSERT_TRUE (sessionFile().replaceWithText (makeSessionText ("access-1", "refresh-1", 10 * 365 * 24 * 3600)));
        makeApi();
        ASSERT_EQ (api->getAuth()->getState(), oq::Auth::State::signedIn);
    }

    void makeApi()
    {
        api = std::make_shared<oq::OqApi> (oq::OqApi::Settings { "http://127.0.0.1:9/assistant/", "http://127.0.0.1:9/account/",
                                                                 "http://127.0.0.1:9/signin", "client", "test" });
    }

    static juce::File sessionFile() { return oq::getSettingsFolder().getChildFile (".test.session"); }

    /** A server whose parts make the library's window and place it as the library does. */
    oq::OqAssistantServer& makeWindowServer (const char* datasetUserId = "u1")
    {
        auto parts = standInParts();
        parts.makeWindow = [this] (oq::OqAssistantServer& s, std::function<void()> onClose) -> std::unique_ptr<juce::Component>
        {
            ++windowsMade;
            auto window = oq::createAssistantWindow (s, std::move (onClose));

            // Which window is active depends on the tests running beside this one: a fixed
            // answer keeps the window's stacking the same throughout a test.
            window->getAlwaysOnTop().setForegroundCheck ([] { return false; });
            window->getAlwaysOnTop().timerCallback();
            return window;
        };
        parts.placeWindow = [] (juce::Component& w, juce::Rectangle<int> bounds)
        {
            WinDPIHelper::setScaledBounds (w, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
        };

        auto made = oq::OqAssistantServer::create (api, { "p1", datasetUserId, schema, "system message", defaultSettings },
                                                   &oqhost::HostStrings::freeHostString, &client, std::move (parts));
        server = made.get();
        alive = made;
        return *made;
    }

    /** Shows the window through the server, as the host does. */
    oq::AssistantWindow& showWindow()
    {
        server->setVisible (true);
        auto* made = dynamic_cast<oq::AssistantWindow*> (server->getWindow());
        EXPECT_NE (made, nullptr);
        EXPECT_TRUE (pumpUntil ([made] { return made->isShowing(); }));
        return *made;
    }

    /** The user record the service would send; its id is the dataset user's. Signed in,
        the server's own requests for it and for the history fail first at the closed
        port, which would drop a record given before. */
    void giveUser (const char* id = "u1")
    {
        if (api->getAuth()->getState() == oq::Auth::State::signedIn)
        {
            EXPECT_TRUE (pumpUntil ([this] { return server->getUserError().isNotEmpty() && ! server->isLoadingConversations(); }));
            server->clearUserError();
        }

        server->setUser (std::make_shared<oq::User> (id, "Ann", "Lee", ""));
    }

    /** The window as drawn into an image, title bar included. */
    static juce::Image snapshotWindow (oq::AssistantWindow& window)
    {
        return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    }

    IgnoreXlibAllocations ignoreXlib;
};

} // namespace oqtest
