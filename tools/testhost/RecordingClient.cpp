/*
 * Stands in for the host's client: each call from the library is recorded with its thread, then
 * the hooks for that operation run on the same thread. The getters answer afterwards with the text
 * set beforehand. One mutex guards the calls, hooks and answers.
 */
#include "RecordingClient.h"

#include "HostStrings.h"

namespace oqhost
{

const char* RecordingClient::getCurrentSettings()
{
    record ({ "getCurrentSettings", {}, false, std::this_thread::get_id() });
    // Taken after record returns, since record locks the same mutex. A hook can thus still change
    // the answer to the very call that triggered it.
    const std::lock_guard<std::mutex> guard (mutex);
    return answer (currentSettings);
}

void RecordingClient::applySettings (const char* settingsJson, bool isReset)
{
    // A null text is recorded as "", so the two look the same in the recorded calls.
    record ({ "applySettings", settingsJson != nullptr ? settingsJson : "", isReset, std::this_thread::get_id() });
}

const char* RecordingClient::getPresetList()
{
    record ({ "getPresetList", {}, false, std::this_thread::get_id() });
    const std::lock_guard<std::mutex> guard (mutex);
    return answer (presetList);
}

void RecordingClient::loadPreset (const char* presetId)
{
    record ({ "loadPreset", presetId != nullptr ? presetId : "", false, std::this_thread::get_id() });
}

void RecordingClient::assistantVisibilityChanged()
{
    record ({ "assistantVisibilityChanged", {}, false, std::this_thread::get_id() });
}

void RecordingClient::setCurrentSettings (std::optional<std::string> json)
{
    const std::lock_guard<std::mutex> guard (mutex);
    currentSettings = std::move (json);
}

void RecordingClient::setPresetList (std::optional<std::string> json)
{
    const std::lock_guard<std::mutex> guard (mutex);
    presetList = std::move (json);
}

void RecordingClient::onCall (const std::string& operation, std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard (mutex);
    hooks.emplace_back (operation, std::move (hook));
}

std::vector<RecordingClient::Call> RecordingClient::calls() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return recorded;
}

std::vector<RecordingClient::Call> RecordingClient::callsOf (const std::string& operation) const
{
    std::vector<Call> matching;

    // Loops over a copy taken under the lock, so calls arriving meanwhile are not included.
    for (auto& call : calls())
        if (call.operation == operation)
            matching.push_back (call);

    return matching;
}

void RecordingClient::record (Call call)
{
    std::vector<std::function<void()>> toRun;

    {
        const std::lock_guard<std::mutex> guard (mutex);

        // Copies the matching hooks, so that a hook may itself call onCall, which can reallocate
        // the list.
        for (auto& [operation, hook] : hooks)
            if (operation == call.operation)
                toRun.push_back (hook);

        // Comes after the loop, which still reads call.operation, and before the hooks run, so a
        // hook finds its own call among the recorded ones.
        recorded.push_back (std::move (call));
    }

    // Hooks may call back into the library, so they run without the lock.
    for (auto& hook : toRun)
        hook();
}

const char* RecordingClient::answer (const std::optional<std::string>& text)
{
    // No value gives a null pointer, while "" gives a real, empty string that must be freed
    // through freeHostString.
    return text ? HostStrings::make (*text) : nullptr;
}

} // namespace oqhost
