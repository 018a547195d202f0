/*
 * Keeps the session on disk in one hidden file per environment and supplies the steps for
 * following changes to it: a stamp that is cheap to compare, a read with a size limit, and a test
 * that tells half-written text from complete JSON. Saving, deleting and setting aside act on the
 * same file.
 */
#include "signin/SessionFile.h"

#include "common/JsonParse.h"
#include "platform/PrivateFile.h"
#include "platform/SettingsFolder.h"
#include "platform/UntrustedFile.h"

#include <sys/stat.h>

namespace oq
{

bool SessionFileStamp::operator== (const SessionFileStamp& other) const
{
    return exists == other.exists && modifiedNs == other.modifiedNs && size == other.size
        && device == other.device && inode == other.inode;
}

bool SessionFileStamp::operator!= (const SessionFileStamp& other) const
{
    return ! operator== (other);
}

bool isValidEnvironmentName (const juce::String& environment)
{
    return environment.isNotEmpty()
        && environment.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

std::optional<juce::File> getSessionFile (const juce::String& environment)
{
    if (! isValidEnvironmentName (environment))
        return std::nullopt;

    // The folder is asked for only after the name was accepted, so a refused name does not create
    // it.
    return getSettingsFolder().getChildFile ("." + environment + ".session");
}

SessionFileStamp readSessionFileStamp (const juce::File& file)
{
    struct stat info {};

    // stat follows symbolic links, so the stamp describes a link's target. A missing file, a
    // folder and a failed call all give the default stamp and compare equal.
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return {};

    // The seconds are widened before they are multiplied, as the product needs 64 bits: 5 s and 20
    // ns give 5000000020.
    return { true,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec,
             (juce::int64) info.st_size,
             (juce::uint64) info.st_dev,
             (juce::uint64) info.st_ino };
}

std::optional<juce::String> readSessionFileText (const juce::File& file, juce::String& whyNot)
{
    // The limit also keeps the size within the int that the conversion below takes.
    const auto bytes = platform::readUntrustedFile (file, maxSessionFileBytes, whyNot);

    if (! bytes.has_value())
        return std::nullopt;

    // Bytes that are not UTF-8 read as Windows-1252, never as invalid UTF-8.
    return juce::String::createStringFromData (bytes->getData(), (int) bytes->getSize());
}

bool isJsonText (const juce::String& text)
{
    if (jsonNestsTooDeep (text))
        return true;

    juce::var parsed;
    // A parse can succeed and still leave a void value, which counts as no JSON.
    return parseJson (text, parsed).wasOk() && ! parsed.isVoid();
}

bool writeSessionFile (const juce::File& file, const Session& session)
{
    const auto text = session.toJson();
    // The byte count leaves out the terminating zero, so the file holds the text alone.
    return platform::replaceFilePrivately (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void deleteSessionFile (const juce::File& file)
{
    // Without this check deleteFile could also remove an empty folder of that name.
    if (file.existsAsFile())
        file.deleteFile();
}

void setAsideCorruptSessionFile (const juce::File& file)
{
    platform::setAsideUnreadableFile (file);
}

juce::String describeUnreadableSessionFile (const juce::String& whyNot)
{
    return "Your saved sign-in could not be read (" + whyNot + ") and was set aside. Please sign in again.";
}

juce::String describeSessionSaveFailure()
{
    return "Your sign-in could not be saved: the library lacks the disk permissions it needs to write "
           "its settings folder. You will have to sign in again next time. Please contact support.";
}

} // namespace oq
