/*
 * Runs an assistant server in-process for the benchmarks. The BenchAssistant constructor creates
 * the API object first and the server from it; its destructor releases them in reverse and then
 * pumps messages. openConversation fills such a server from parsed records, and
 * pumpPendingMessages drains the message queue in between.
 */
#include "BenchHost.h"

#include "HostPump.h"

namespace oqbench
{
namespace
{
    const char* const currentSettings = R"({"gain": 0.5})";
    const char* const noPresets = "[]";

    // The texts handed to the library are static; it hands them back here.
    void keepString (void*) {}

    const oq::ApiConfig closedPortConfig { "http://127.0.0.1:9/assistant/", "http://127.0.0.1:9/account/",
                                           "http://127.0.0.1:9/signin", "bench-client", "bench" };
} // namespace

const char* QuietClient::getCurrentSettings()           { return currentSettings; }
void QuietClient::applySettings (const char*, bool)     { ++applied; }
const char* QuietClient::getPresetList()                { return noPresets; }
void QuietClient::loadPreset (const char*)              {}
void QuietClient::assistantVisibilityChanged()          {}

//==============================================================================
BenchAssistant::BenchAssistant (const std::string& parameterSchema, const std::string& defaultSettings)
{
    int minimum = 0, maximum = 0;
    // Asks the library for its supported range and requests the newest version, so no version
    // number is fixed here.
    oq::GetOqAbiVersionRange (&minimum, &maximum);
    api = oq::CreateApi (&closedPortConfig, maximum);

    // Without an API object no server is attempted and assistantServer stays null, which server()
    // passes on to the caller.
    if (api != nullptr)
        assistantServer = oq::CreateAssistantServer (api, "bench-product", "", parameterSchema.c_str(),
                                                 "system message", defaultSettings.c_str(), &keepString, &host);
}

BenchAssistant::~BenchAssistant()
{
    // The server goes before the API it was made from. host is a member, so it outlives this body
    // and can still be called during the release and the pumping.
    oq::ReleaseAssistantServer (assistantServer);
    oq::ReleaseApi (api);
    oqhost::pumpUntilShutDown (&oq::OqPumpMessages);
}

std::shared_ptr<oq::ClientConversation> openConversation (oq::OqAssistantServer& server,
                                                          const ConversationRecords& records)
{
    for (const auto& record : records.rounds)
        server.cacheRound (oq::ClientRound::fromServer (server, record, {}));

    auto conversation = oq::ClientConversation::fromServer (server, records.conversation);
    server.insertConversation (conversation, false, false);
    return conversation;
}

void pumpPendingMessages()
{
    while (oq::OqPumpMessages (0) > 0)
    {
    }
}

} // namespace oqbench
