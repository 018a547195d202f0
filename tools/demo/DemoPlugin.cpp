/*
 * Keeps a handful of named numbers behind a mutex and trades them with the library as JSON text.
 * Knob turns go from the host to the library as a bare parameter name, and the library can fetch
 * the values through getCurrentSettings. New values come back through applySettings, which takes
 * over those that differ and prints them. The mutex is needed because the host turns knobs on a
 * thread of its own.
 */
#include "DemoPlugin.h"

#include "FakeJson.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oqdemo
{

namespace
{
    // The caller owns the result and returns it through freeString, so it must come from malloc
    // and not from new. The extra byte is the terminating zero.
    char* copyForLibrary (const std::string& text)
    {
        auto* copy = static_cast<char*> (std::malloc (text.size() + 1));
        std::memcpy (copy, text.c_str(), text.size() + 1);
        return copy;
    }

    /** The shortest text that reads back as the same number. */
    std::string numberText (double value)
    {
        return oqfake::Json (value).dump();
    }
} // namespace

// The names and values match defaultSettings, so a new plug-in starts in the state it describes as
// its default; change both together.
DemoPlugin::DemoPlugin()
    : parameters { { "cutoff", 0.5 }, { "resonance", 0.2 }, { "attack", 0.05 }, { "release", 0.4 }, { "drive", 0.0 } }
{
}

const char* DemoPlugin::parameterSchema()
{
    return R"({"type":"object","properties":{)"
           R"("cutoff":{"type":"number","minimum":0,"maximum":1,"description":"filter cutoff"},)"
           R"("resonance":{"type":"number","minimum":0,"maximum":1,"description":"filter resonance"},)"
           R"("attack":{"type":"number","minimum":0,"maximum":1,"description":"envelope attack time"},)"
           R"("release":{"type":"number","minimum":0,"maximum":1,"description":"envelope release time"},)"
           R"("drive":{"type":"number","minimum":0,"maximum":1,"description":"saturation drive"}}})";
}

const char* DemoPlugin::defaultSettings()
{
    return R"({"cutoff":0.5,"resonance":0.2,"attack":0.05,"release":0.4,"drive":0.0})";
}

void DemoPlugin::turnKnob (oq::AssistantServer& server, const std::string& name, double value)
{
    {
        // The lock ends with this block, before parameterChanged is called. If the library asked
        // for the settings from inside that call, settingsAsJson would lock the same non-recursive
        // mutex again and hang.
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto& parameter : parameters)
            if (parameter.first == name)
                parameter.second = value;
    }

    std::printf ("  host: the user turns %s to %s\n", name.c_str(), numberText (value).c_str());
    server.parameterChanged (name.c_str());
}

const char* DemoPlugin::getCurrentSettings()
{
    return copyForLibrary (settingsAsJson());
}

void DemoPlugin::applySettings (const char* settingsJson, bool isReset)
{
    const auto settings = oqfake::Json::parse (settingsJson != nullptr ? settingsJson : "");
    std::string changes;

    if (settings && settings->isObject())
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto& [name, value] : parameters)
        {
            // The loop goes over the plug-in's own parameters, so unknown names in the JSON are
            // ignored and missing or non-numeric ones keep their value. Given {"cutoff":0.8,"x":1}
            // on a new plug-in, only cutoff changes, from 0.5 to 0.8.
            const auto& given = (*settings)[name];

            if (given.isNumber() && given.asNumber() != value)
            {
                changes += "      " + name + ": " + numberText (value) + " -> " + numberText (given.asNumber()) + "\n";
                value = given.asNumber();
            }
        }
    }

    // Printed after the lock is released, so slow output does not hold up a knob turn.
    std::printf ("  library -> host: applySettings%s%s\n%s", isReset ? " (reset)" : "",
                 ! settings ? ", which is no JSON" : changes.empty() ? ", nothing changed" : "", changes.c_str());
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

// Takes the lock itself, so it must not be called by code that already holds the mutex.
std::string DemoPlugin::settingsAsJson() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    auto json = oqfake::Json::object();

    for (const auto& [name, value] : parameters)
        json.set (name, value);

    return json.dump();
}

} // namespace oqdemo
