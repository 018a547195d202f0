#include "DemoPlugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace oqdemo
{

namespace
{
    char* copyForLibrary (const std::string& text)
    {
        auto* copy = static_cast<char*> (std::malloc (text.size() + 1));
        std::memcpy (copy, text.c_str(), text.size() + 1);
        return copy;
    }
} // namespace

DemoPlugin::DemoPlugin()
    : parameters { { "cutoff", 0.5 }, { "resonance", 0.2 }, { "attack", 0.05 }, { "release", 0.4 }, { "drive", 0.0 } }
{
}

const char* DemoPlugin::parameterSchema()
{
    return R"([{"name":"cutoff","min":0,"max":1},{"name":"resonance","min":0,"max":1},)"
           R"({"name":"attack","min":0,"max":1},{"name":"release","min":0,"max":1},{"name":"drive","min":0,"max":1}])";
}

const char* DemoPlugin::defaultSettings()
{
    return R"({"cutoff":0.5,"resonance":0.2,"attack":0.05,"release":0.4,"drive":0.0})";
}

void DemoPlugin::turnKnob (oq::AssistantServer& server, const std::string& name, double value)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        parameters[name] = value;
    }

    std::printf ("  host: the user turns %s to %.2f\n", name.c_str(), value);
    server.parameterChanged (name.c_str());
}

const char* DemoPlugin::getCurrentSettings()
{
    return copyForLibrary (settingsAsJson());
}

void DemoPlugin::applySettings (const char* settingsJson, bool isReset)
{
    const std::string text = settingsJson != nullptr ? settingsJson : "";
    std::printf ("  library -> host: applySettings%s\n%s\n", isReset ? " (reset)" : "", text.c_str());

    // Each known parameter's number by its name; a plug-in would use its own JSON reader.
    const std::lock_guard<std::mutex> lock (mutex);

    for (auto& [name, value] : parameters)
    {
        const auto key = text.find ("\"" + name + "\"");
        const auto colon = key == std::string::npos ? key : text.find (':', key);

        if (colon != std::string::npos)
            value = std::strtod (text.c_str() + colon + 1, nullptr);
    }
}

const char* DemoPlugin::getPresetList()
{
    return copyForLibrary ("[]");
}

void DemoPlugin::loadPreset (const char* presetId)
{
    std::printf ("  library -> host: loadPreset %s\n", presetId != nullptr ? presetId : "(null)");
}

void DemoPlugin::assistantVisibilityChanged()
{
    std::printf ("  library -> host: assistantVisibilityChanged\n");
}

void DemoPlugin::freeString (void* text)
{
    std::free (text);
}

std::string DemoPlugin::settingsAsJson() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::ostringstream json;
    json << "{";

    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        json << (it == parameters.begin() ? "" : ",") << "\"" << it->first << "\":" << it->second;

    json << "}";
    return json.str();
}

} // namespace oqdemo
