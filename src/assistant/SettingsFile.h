#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace oq
{

/** The library's settings file: a JUCE properties file in XML that saves itself
    saveDelayMs after the last change and when it is destroyed.

    Several plug-in instances share the file, each through its own object. A save
    therefore reads what the file holds now and writes over it only the keys that this
    object changed since it last loaded or saved; the other keys keep the values that
    other instances wrote; a lock file beside it keeps two saves from interleaving. The
    file is written readable by its owner only.

    A file that cannot be read safely (no regular file, larger than maxFileBytes, nested
    too deep, or no properties file at all) is set aside under its name followed by
    ".corrupt" before it is read, so that it gives no values and the next load is
    clean. Message thread only.
*/
class SettingsFile : public juce::PropertiesFile
{
public:
    static constexpr int saveDelayMs = 3000;

    /** The longest wait for another instance's save, which holds the file's lock only to
        read and write a small file; a save that cannot take it tries again later. */
    static constexpr int lockWaitMs = 40;

    /** The largest settings file read: a handful of preferences take well under a
        kilobyte, and the file is read on the message thread. */
    static constexpr std::size_t maxFileBytes = 1024 * 1024;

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
