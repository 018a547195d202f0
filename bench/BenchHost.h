#pragma once

#include "ConversationReply.h"
#include "assistant/OqAssistantServer.h"

#include <liboq.h>

#include <atomic>
#include <memory>
#include <string>

namespace oqbench
{

/** The plug-in's side of the assistant in the benchmarks: fixed current settings, no
    presets, and a count of applySettings calls. Any thread. */
class QuietClient : public oq::AssistantClient
{
public:
    const char* getCurrentSettings() override;
    void applySettings (const char* settingsJson, bool isReset) override;
    const char* getPresetList() override;
    void loadPreset (const char* presetId) override;
    void assistantVisibilityChanged() override;

    int settingsApplied() const noexcept { return applied.load(); }

private:
    std::atomic<int> applied { 0 };
};

/** An API object and an assistant server made through the library's C entry points, as
    a host makes them: signed out, with services on a loopback port where nothing
    listens. The destructor releases both and pumps until JUCE's GUI layer is shut down.
    The calling thread becomes the message thread; create, use and destroy it there.
*/
class BenchAssistant
{
public:
    /** parameterSchema and defaultSettings are JSON texts. */
    BenchAssistant (const std::string& parameterSchema, const std::string& defaultSettings);
    ~BenchAssistant();

    BenchAssistant (const BenchAssistant&) = delete;
    BenchAssistant& operator= (const BenchAssistant&) = delete;

    /** Null when either entry point failed. */
    oq::AssistantServer* server() const noexcept { return assistantServer; }
    const QuietClient& client() const noexcept { return host; }

private:
    QuietClient host;
    oq::OqApi* api = nullptr;
    oq::AssistantServer* assistantServer = nullptr;
};

/** Makes the conversation of records current in server, as the history does when the user
    opens it: every round made into a ClientRound and cached first, so none is fetched.
    Message thread. */
std::shared_ptr<oq::ClientConversation> openConversation (oq::OqAssistantServer& server,
                                                          const ConversationRecords& records);

/** Handles the messages that are pending now on the message thread, until none is left. */
void pumpPendingMessages();

} // namespace oqbench
