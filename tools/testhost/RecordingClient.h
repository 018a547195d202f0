#pragma once

#include <liboq.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace oqhost
{

/** The plug-in's side of the assistant: an AssistantClient that records every call the
    library makes, with its thread, and answers with scripted texts. Any thread. */
class RecordingClient : public oq::AssistantClient
{
public:
    struct Call
    {
        std::string operation; // "getCurrentSettings", "applySettings", ...
        std::string text;      // settings JSON or preset id; empty otherwise
        bool isReset = false;
        std::thread::id thread;
    };

    const char* getCurrentSettings() override;
    void applySettings (const char* settingsJson, bool isReset) override;
    const char* getPresetList() override;
    void loadPreset (const char* presetId) override;
    void assistantVisibilityChanged() override;

    /** What getCurrentSettings and getPresetList return; nullopt returns null. */
    void setCurrentSettings (std::optional<std::string> json);
    void setPresetList (std::optional<std::string> json);

    /** Runs inside every later call of that operation, after it is recorded. */
    void onCall (const std::string& operation, std::function<void()> hook);

    std::vector<Call> calls() const;
    std::vector<Call> callsOf (const std::string& operation) const;

private:
    void record (Call call);
    const char* answer (const std::optional<std::string>& text);

    mutable std::mutex mutex;
    std::vector<Call> recorded;
    std::optional<std::string> currentSettings;
    std::optional<std::string> presetList;
    std::vector<std::pair<std::string, std::function<void()>>> hooks;
};

} // namespace oqhost
