#pragma once

#include <liboq.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace oqdemo
{

/** A small synthesiser's side of the assistant: it keeps its parameters as numbers,
    prints every call the library makes (for settings, the values that changed) and
    answers with its settings as JSON text. */
class DemoPlugin : public oq::AssistantClient
{
public:
    DemoPlugin();

    /** The JSON schema the plug-in describes its parameters with. */
    static const char* parameterSchema();

    /** The settings a fresh conversation starts from. */
    static const char* defaultSettings();

    /** Turns a knob as the user would: the value changes and the library hears of it. */
    void turnKnob (oq::AssistantServer& server, const std::string& name, double value);

    const char* getCurrentSettings() override;
    void applySettings (const char* settingsJson, bool isReset) override;
    const char* getPresetList() override;
    void loadPreset (const char* presetId) override;
    void assistantVisibilityChanged() override;

    /** The freeString function handed to CreateAssistantServer. */
    static void freeString (void* text);

private:
    std::string settingsAsJson() const;

    mutable std::mutex mutex;
    std::vector<std::pair<std::string, double>> parameters; // in the order the synthesiser shows them
};

} // namespace oqdemo
