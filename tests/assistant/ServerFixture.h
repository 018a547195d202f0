#pragma once

#include "assistant/OqAssistantServer.h"

#include "HostStrings.h"
#include "RecordingClient.h"
#include "support/Pump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oqtest
{

/** The window a test server gets: a component that is never put on the desktop and
    keeps the bounds it was placed at. */
struct StandInWindow : juce::Component
{
    std::function<void()> onClose;
    std::vector<juce::Rectangle<int>> placements;
};

/** An assistant server in this process with a recording host, signed out, with an
    OqApi that points at a closed loopback port. The test thread is the message thread.
    The server is released and the GUI layer shut down when the test ends. */
class ServerFixture : public testing::Test
{
protected:
    static constexpr const char* defaultSettings = R"({"gain": 0.5, "mode": "warm"})";
    static constexpr const char* schema = R"({"type": "object", "properties": {"gain": {"type": "number"}}})";

    ServerFixture()
    {
        oq::SettingsFile::getDefaultFile().deleteFile();
        api = std::make_shared<oq::OqApi> (oq::OqApi::Settings { "http://127.0.0.1:9/assistant/", "http://127.0.0.1:9/account/",
                                                                 "http://127.0.0.1:9/signin", "client", "test" });
    }

    ~ServerFixture() override
    {
        releaseServer();
        api.reset();
        EXPECT_TRUE (pumpUntilGuiShutDown());
        EXPECT_TRUE (oqhost::HostStrings::errors().empty());
    }

    /** A server with stand-in parts; it is also server. */
    oq::OqAssistantServer& makeServer (const char* defaults = defaultSettings,
                                       const char* datasetUserId = "u1",
                                       oqhost::RecordingClient* host = nullptr)
    {
        auto made = oq::OqAssistantServer::create (api,
                                                   { "p1", datasetUserId, schema, "system message", defaults },
                                                   &oqhost::HostStrings::freeHostString,
                                                   host != nullptr ? host : &client,
                                                   standInParts());
        server = made.get();
        alive = made;
        return *made;
    }

    /** Releases the server and pumps until it is gone. */
    void releaseServer()
    {
        if (server == nullptr)
            return;

        oq::OqAssistantServer::release (std::exchange (server, nullptr));
        EXPECT_TRUE (pumpUntil ([this] { return alive.expired(); })) << "the server outlived its release";
    }

    StandInWindow* window() const { return dynamic_cast<StandInWindow*> (server->getWindow()); }

    oq::ServerParts standInParts()
    {
        oq::ServerParts parts;
        parts.makeWindow = [this] (oq::OqAssistantServer&, std::function<void()> onClose)
        {
            ++windowsMade;
            auto made = std::make_unique<StandInWindow>();
            made->onClose = std::move (onClose);
            return made;
        };
        parts.placeWindow = [this] (juce::Component& w, juce::Rectangle<int> bounds)
        {
            w.setBounds (bounds);
            static_cast<StandInWindow&> (w).placements.push_back (bounds);

            if (onPlaceWindow != nullptr)
                onPlaceWindow();
        };
        parts.datasetHostFunctions = [this] (oq::HostFunctions functions)
        {
            datasetHost = functions;
            return functions;
        };
        return parts;
    }

    oqhost::RecordingClient client;
    std::function<void()> onPlaceWindow; // runs after each placement of the window
    std::shared_ptr<oq::OqApi> api;
    oq::OqAssistantServer* server = nullptr;
    std::weak_ptr<oq::OqAssistantServer> alive;
    oq::HostFunctions datasetHost;
    int windowsMade = 0;
};

/** A JSON text parsed; fails the test when it does not parse. */
inline juce::var json (const std::string& text)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (text.c_str()), parsed);
    EXPECT_TRUE (result.wasOk()) << text;
    return parsed;
}

/** Whether two JSON values hold the same data (compared through their one-line text). */
inline bool sameJson (const juce::var& a, const juce::var& b)
{
    return juce::JSON::toString (a, true) == juce::JSON::toString (b, true);
}

} // namespace oqtest
