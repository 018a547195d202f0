#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace oq
{

/** The library's settings file: a JUCE properties file in XML that saves itself
    saveDelayMs after the last change and when it is destroyed.

    Several plug-in instances share the file, each through its own object. A save
    therefore reads what the file holds now and writes over it only the keys that this
    object changed since it last loaded or saved; the other keys keep the values that
    other instances wrote. The file is written readable by its owner only. Message
    thread only.
*/
class SettingsFile : public juce::PropertiesFile
{
public:
    static constexpr int saveDelayMs = 3000;

    /** Loads file; a missing or unreadable file gives no values. */
    explicit SettingsFile (const juce::File& location);

    /** Saves pending changes. */
    ~SettingsFile() override;

    /** The file ".properties" in the settings folder. */
    static juce::File getDefaultFile();

    /** Writes this object's changes now; false when the file could not be written. */
    bool saveChanges();

private:
    class SaveTimer : public juce::Timer
    {
    public:
        explicit SaveTimer (SettingsFile& f) : owner (f) {}
        void timerCallback() override;

    private:
        SettingsFile& owner;
    };

    void propertyChanged() override;

    static Options makeOptions();

    juce::StringPairArray lastSaved;
    SaveTimer saveTimer { *this };
};

} // namespace oq
