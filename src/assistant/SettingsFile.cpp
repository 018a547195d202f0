#include "assistant/SettingsFile.h"

#include "common/XmlNesting.h"
#include "platform/PrivateFile.h"
#include "platform/ProcessFileLock.h"
#include "platform/SettingsFolder.h"
#include "platform/UntrustedFile.h"

namespace oq
{
namespace
{
    // The changes of current against base, applied to target.
    void applyChanges (const juce::StringPairArray& base, const juce::StringPairArray& current, juce::StringPairArray& target)
    {
        for (const auto& key : base.getAllKeys())
            if (! current.containsKey (key))
                target.remove (juce::StringRef (key));

        for (int i = 0; i < current.size(); ++i)
        {
            const auto& key = current.getAllKeys()[i];
            const auto& value = current.getAllValues()[i];

            if (! base.containsKey (key) || base[key] != value)
                target.set (key, value);
        }
    }

    bool isReadableSettingsFile (const juce::File& file)
    {
        juce::String whyNot;
        const auto bytes = platform::readUntrustedFile (file, SettingsFile::maxFileBytes, whyNot);

        if (! bytes.has_value())
            return false;

        const auto text = juce::String::createStringFromData (bytes->getData(), (int) bytes->getSize());
        return isXmlSafeToParse (text) && juce::parseXMLIfTagMatches (text, "PROPERTIES") != nullptr;
    }

    // JUCE reads the file itself, with blocking opens and a recursive parse: a file in its
    // place that it cannot read safely, or that holds no properties, goes aside first.
    const juce::File& setAsideUnlessReadable (const juce::File& file)
    {
        if (file.exists() && ! isReadableSettingsFile (file))
            platform::setAsideUnreadableFile (file);

        return file;
    }

    // The XML layout of juce::PropertiesFile.
    juce::MemoryBlock toXml (const juce::StringPairArray& values)
    {
        juce::XmlElement document ("PROPERTIES");

        for (int i = 0; i < values.size(); ++i)
        {
            auto* element = document.createNewChildElement ("VALUE");
            element->setAttribute ("name", values.getAllKeys()[i]);

            if (auto child = juce::parseXML (values.getAllValues()[i]))
                element->addChildElement (child.release());
            else
                element->setAttribute ("val", values.getAllValues()[i]);
        }

        const auto text = document.toString();
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
} // namespace

void SettingsFile::SaveTimer::timerCallback()
{
    stopTimer();
    owner.saveChanges();
}

SettingsFile::SettingsFile (const juce::File& location)
    : juce::PropertiesFile (setAsideUnlessReadable (location), makeOptions()),
      lastSaved (getAllProperties())
{
}

SettingsFile::~SettingsFile()
{
    saveTimer.stopTimer();

    if (needsToBeSaved())
        saveChanges();

    // Whatever happened above, the base class must not write its whole copy.
    setNeedsToBeSaved (false);
}

juce::File SettingsFile::getDefaultFile()
{
    return getSettingsFolder().getChildFile (".properties");
}

bool SettingsFile::saveChanges()
{
    const juce::ScopedLock sl (getLock());
    saveTimer.stopTimer();

    // Another instance's read, merge and write must not interleave with this one, or the
    // later write drops the earlier one's keys.
    const platform::ProcessFileLock fileLock (getFile().getSiblingFile (getFile().getFileName() + ".lock"), lockWaitMs);

    if (! fileLock.isHeld())
    {
        saveTimer.startTimer (saveDelayMs);
        return false;
    }

    auto merged = juce::PropertiesFile (setAsideUnlessReadable (getFile()), makeOptions()).getAllProperties();
    applyChanges (lastSaved, getAllProperties(), merged);

    if (! platform::replaceFilePrivately (getFile(), toXml (merged)))
        return false;

    lastSaved = getAllProperties();
    setNeedsToBeSaved (false);
    return true;
}

void SettingsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();
    saveTimer.startTimer (saveDelayMs);
}

juce::PropertiesFile::Options SettingsFile::makeOptions()
{
    Options options;
    options.millisecondsBeforeSaving = -1; // saved by SaveTimer, through saveChanges
    return options;
}

} // namespace oq
