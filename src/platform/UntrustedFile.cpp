/*
 * Reads a file into memory under a size limit, and renames a file that its reader could not use.
 * The type and size checks ask the opened descriptor, not the path, so they judge the same file
 * that the loop then reads.
 */
#include "platform/UntrustedFile.h"

#include "platform/ScopedDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace oq::platform
{
namespace
{
    juce::String tooLargeReason (std::size_t maxBytes)
    {
        return "larger than " + juce::String ((juce::uint64) maxBytes) + " bytes";
    }
} // namespace

std::optional<juce::MemoryBlock> readUntrustedFile (const juce::File& file, std::size_t maxBytes, juce::String& whyNot)
{
    // O_NOCTTY keeps a terminal device at this path from becoming the controlling terminal of the
    // process.
    const ScopedDescriptor opened (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (opened.fd < 0)
    {
        whyNot = "could not be opened";
        return std::nullopt;
    }

    struct stat info {};

    if (::fstat (opened.fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        whyNot = "not a regular file";
        return std::nullopt;
    }

    if ((std::uint64_t) info.st_size > (std::uint64_t) maxBytes)
    {
        whyNot = tooLargeReason (maxBytes);
        return std::nullopt;
    }

    // Read to the end of what was opened, and no further than the limit: the file may
    // grow meanwhile, or be replaced, which leaves the opened one as it was.
    juce::MemoryBlock bytes;
    char buffer[4096];

    for (;;)
    {
        const auto got = ::read (opened.fd, buffer, sizeof (buffer));

        // A signal that arrives before any data is no failure; the read is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        // Checked before appending, so the block never grows past the limit: with maxBytes 5000
        // and 4096 bytes held, a read of 905 more is refused.
        if (bytes.getSize() + (std::size_t) got > maxBytes)
        {
            whyNot = tooLargeReason (maxBytes);
            return std::nullopt;
        }

        bytes.append (buffer, (std::size_t) got);
    }

    return bytes;
}

void setAsideUnreadableFile (const juce::File& file)
{
    const auto setAside = file.getSiblingFile (file.getFileName() + ".corrupt");
    setAside.deleteFile();
    file.moveFileTo (setAside);
}

} // namespace oq::platform
