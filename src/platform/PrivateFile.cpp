/*
 * Writes files through a temporary sibling and a rename. The sibling lies in the same folder
 * because rename is atomic only within one file system. Any failure after it was created removes
 * it again.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace oq::platform
{
namespace
{
    bool writeAll (int fd, const char* bytes, std::size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, bytes, size);

            // A signal before the first byte is no failure. A short write is none either: the loop
            // goes on with the rest.
            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            bytes += written;
            size -= (std::size_t) written;
        }

        return true;
    }

} // namespace

void createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return;

    // mkdir makes a single level, so the parents have to exist first.
    folder.getParentDirectory().createDirectory();
    ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU);
}

bool replaceFilePrivately (const juce::File& file, const juce::MemoryBlock& content)
{
    createPrivateFolder (file.getParentDirectory());

    const auto temporary = file.getSiblingFile (file.getFileName() + ".tmp-" + juce::Uuid().toString());
    const auto temporaryPath = temporary.getFullPathName();

    // O_EXCL refuses a name that already exists, so the mode given here applies to a new file.
    const auto fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);

    if (fd < 0)
        return false;

    // Flushed before the rename, so that a crash cannot leave the new name on missing content.
    const auto written = writeAll (fd, static_cast<const char*> (content.getData()), content.getSize())
                         && ::fsync (fd) == 0;

    const auto closed = ::close (fd) == 0;

    if (written && closed && ::rename (temporaryPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (temporaryPath.toRawUTF8());
    return false;
}

} // namespace oq::platform
