#include "signin/SessionFile.h"

#include "common/JsonParse.h"
#include "platform/PrivateFile.h"
#include "platform/SettingsFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace oq
{

bool SessionFileStamp::operator== (const SessionFileStamp& other) const
{
    return exists == other.exists && modified == other.modified && size == other.size;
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

    return getSettingsFolder().getChildFile ("." + environment + ".session");
}

SessionFileStamp readSessionFileStamp (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    return { true, file.getLastModificationTime(), file.getSize() };
}

juce::String readSessionFileText (const juce::File& file)
{
    // Read to the end of what was opened. JUCE's file stream stops at the size the path
    // has now, so a save that replaced the file meanwhile would cut the old text short.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return {};

    juce::MemoryOutputStream text;
    char buffer[4096];

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        text.write (buffer, (size_t) got);
    }

    ::close (fd);
    return text.toString(); // bytes that are not UTF-8 read as Windows-1252, never as invalid UTF-8
}

bool isJsonText (const juce::String& text)
{
    juce::var parsed;
    return parseJson (text, parsed).wasOk() && ! parsed.isVoid();
}

bool writeSessionFile (const juce::File& file, const Session& session)
{
    const auto text = session.toJson();
    return platform::replaceFilePrivately (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void deleteSessionFile (const juce::File& file)
{
    if (file.existsAsFile())
        file.deleteFile();
}

void setAsideCorruptSessionFile (const juce::File& file)
{
    const auto setAside = file.getSiblingFile (file.getFileName() + ".corrupt");
    setAside.deleteFile();
    file.moveFileTo (setAside);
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
