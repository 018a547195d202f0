// The road of a prompt against the loopback fake services, signed in.

#include "assistant/OqAssistantServer.h"
#include "assistant/ServerFixture.h"
#include "platform/SettingsFolder.h"

#include "FakeServices.h"
#include "HostStrings.h"
#include "RecordingClient.h"

#include <liboq.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using oqtest::json;

namespace
{
    constexpr const char* defaults = R"({"gain": 0.5})";
    constexpr const char* schema = R"({"type": "object", "properties": {"gain": {"type": "number", "minimum": 0, "maximum": 1}}})";

    class PromptRoadTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (services.start());
            oq::SettingsFile::getDefaultFile().deleteFile();
            const auto tokens = services.issueTokens();
            ASSERT_TRUE (oq::getSettingsFolder().getChildFile (".road.session").replaceWithText (juce::String (tokens.toJson().dump())));

            const auto url = services.baseUrl() + "/";
            const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), "client", "road" };
            api = oq::CreateApi (&config, 4);
            ASSERT_NE (api, nullptr);
            ASSERT_EQ (api->getAuth()->getState(), oq::Auth::State::signedIn);

            host.setCurrentSettings (R"({"gain": 0.6})");
            handle = oq::CreateAssistantServer (api, "p1", oqfake::canned::userName, schema, "system", defaults,
                                                &oqhost::HostStrings::freeHostString, &host);
            ASSERT_NE (handle, nullptr);
        }

        void TearDown() override
        {
            oq::ReleaseAssistantServer (handle);
            oq::ReleaseApi (api);
            EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());
            EXPECT_EQ (oqhost::HostStrings::outstanding(), 0);
        }

        oq::OqAssistantServer& server() const { return *static_cast<oq::OqAssistantServer*> (handle); }

        std::vector<std::string> targets() const
        {
            std::vector<std::string> seen;

            for (const auto& request : services.requests())
                seen.push_back (request.method + " " + request.target);

            return seen;
        }

        oqfake::FakeServices services;
        oqhost::RecordingClient host;
        oq::OqApi* api = nullptr;
        oq::AssistantServer* handle = nullptr;
    };
} // namespace

TEST_F (PromptRoadTest, aSignedInServerFetchesTheUserTheModelsAndTheFirstPage)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr && services.requestCount() >= 3; }));

    // Six workers send them, so they may arrive in any order.
    auto seen = targets();
    std::sort (seen.begin(), seen.end());
    EXPECT_EQ (seen, (std::vector<std::string> { "GET /me",
                                                 "GET /models?productId=p1",
                                                 "GET /products/p1/conversations?digest=" + server().getSchemaHash().toStdString() + "&count=20" }));
    EXPECT_TRUE (server().isDatasetUser());
}

TEST_F (PromptRoadTest, theFirstPromptCreatesTheConversationPostsItAndAppliesTheAnswer)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));

    server().post ("make it brighter");
    const auto conversation = server().getCurrentConversation();
    EXPECT_TRUE (conversation->isGenerating()) << "the placeholder shows while the conversation is created";

    ASSERT_TRUE (oqtest::pumpUntil ([&]
    {
        const auto head = conversation->getHeadRound();
        return ! server().isBusy() && head != nullptr && head->getRole() == oq::ClientRound::Role::assistant;
    }, 20000));

    EXPECT_FALSE (conversation->isLocal());
    EXPECT_TRUE (conversation->getPendingRounds().empty());
    EXPECT_TRUE (conversation->getError().isEmpty()) << conversation->getError();
    const auto head = conversation->getHeadRound();
    EXPECT_FALSE (head->getDescription().isEmpty()) << "the description was asked for";
    EXPECT_FALSE (head->getModelNames().worker.isEmpty());

    const auto creates = services.requests (oqfake::Route::post ("products/p1/conversations"));
    ASSERT_EQ (creates.size(), 1u);
    const auto createBody = json (creates[0].body);
    EXPECT_TRUE (oqtest::sameJson (createBody["settings"], json (R"({"gain": 0.6})"))) << "the host's settings at the post";
    EXPECT_EQ (createBody["welcomeMessage"].toString(), oq::OqAssistantServer::newSoundGreeting);
    EXPECT_EQ (createBody["schemaHash"].toString(), server().getSchemaHash());
    EXPECT_EQ (services.requestCount (oqfake::Route::post ("conversations/*/rounds")), 1u);
    EXPECT_EQ (services.requestCount (oqfake::Route::patch ("rounds/*")), 1u);

    // The host got the defaults at the start, the service's system round, then the answer.
    const auto applied = host.callsOf ("applySettings");
    ASSERT_EQ (applied.size(), 3u);
    EXPECT_TRUE (applied[0].isReset);
    EXPECT_FALSE (applied[1].isReset);
    EXPECT_FALSE (applied[2].isReset);
    EXPECT_TRUE (oqtest::sameJson (json (applied[2].text), head->getSettings()));
}

TEST_F (PromptRoadTest, aFailedCreationKeepsThePlaceholderAndARetryCreatesAgain)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));
    services.script (oqfake::Route::post ("products/p1/conversations"), oqfake::Reply::raw (500, R"({"message": "down"})"));

    server().post ("warmer");
    const auto conversation = server().getCurrentConversation();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy(); }));

    EXPECT_FALSE (conversation->getError().isEmpty());
    EXPECT_TRUE (conversation->isGenerating());
    EXPECT_TRUE (conversation->isLocal());

    server().redoLastPrompt (conversation);
    EXPECT_TRUE (conversation->getError().isEmpty());
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy() && ! conversation->isLocal() && ! conversation->isGenerating(); }, 20000));
    EXPECT_EQ (services.requestCount (oqfake::Route::post ("products/p1/conversations")), 2u);
}
