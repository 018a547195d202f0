#pragma once

#include "assistant/OqAssistantServer.h"
#include "assistant/ServerFixture.h"
#include "platform/SettingsFolder.h"

#include "FakeServices.h"
#include "HostStrings.h"
#include "RecordingClient.h"

#include <liboq.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oqtest
{

/** An assistant server made through CreateAssistantServer with a recording host, signed
    in to the loopback fake services; the test thread is the message thread. A fixture
    that seeds the fake does so before calling SetUp, as the server asks for its first
    page of history at once. */
class RoadFixture : public testing::Test
{
protected:
    static constexpr const char* defaults = R"({"gain": 0.5})";
    static constexpr const char* schema = R"({"type": "object", "properties": {"gain": {"type": "number", "minimum": 0, "maximum": 1}}})";

    void SetUp() override
    {
        ASSERT_TRUE (services.start());
        oq::SettingsFile::getDefaultFile().deleteFile();

        if (signedInAtStart)
            writeSession (oqfake::canned::userName);
        else
            sessionFile().deleteFile();

        const auto url = services.baseUrl() + "/";
        const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), "client", "road" };
        api = oq::CreateApi (&config, 4);
        ASSERT_NE (api, nullptr);
        ASSERT_EQ (api->getAuth()->getState(), signedInAtStart ? oq::Auth::State::signedIn : oq::Auth::State::signedOut);

        host.setCurrentSettings (R"({"gain": 0.6})");
        handle = oq::CreateAssistantServer (api, "p1", oqfake::canned::userName, schema, "system", defaults,
                                            &oqhost::HostStrings::freeHostString, &host);
        ASSERT_NE (handle, nullptr);
    }

    void TearDown() override
    {
        oq::ReleaseAssistantServer (handle);
        oq::ReleaseApi (api);
        EXPECT_TRUE (pumpUntilGuiShutDown());
        EXPECT_EQ (oqhost::HostStrings::outstanding(), 0);
    }

    oq::OqAssistantServer& server() const { return *static_cast<oq::OqAssistantServer*> (handle); }

    static juce::File sessionFile() { return oq::getSettingsFolder().getChildFile (".road.session"); }

    /** The session file as a sign-in of userName (here or in another instance) leaves it. */
    void writeSession (const std::string& userName)
    {
        const auto tokens = services.issueTokens (userName);
        ASSERT_TRUE (sessionFile().replaceWithText (juce::String (tokens.toJson().dump())));
    }

    /** Signs userName in through the session file and waits until the server's Auth,
        which looks at the file every few seconds, has taken it. */
    void signInAs (const std::string& userName)
    {
        writeSession (userName);
        ASSERT_TRUE (pumpUntil ([&] { return api->getAuth()->getUsername() == juce::String (userName); }));
    }

    /** Method and target of every request the fake received, in arrival order. */
    std::vector<std::string> targets() const
    {
        std::vector<std::string> seen;

        for (const auto& request : services.requests())
            seen.push_back (request.method + " " + request.target);

        return seen;
    }

    bool signedInAtStart = true; ///< a fixture clears it before calling SetUp
    oqfake::FakeServices services;
    oqhost::RecordingClient host;
    oq::OqApi* api = nullptr;
    oq::AssistantServer* handle = nullptr;
};

} // namespace oqtest
