#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace oqtest
{

/** Something that a careless user or a hostile local process may leave in the place of
    a file that the library reads, and the reason that the library gives for it. */
struct HostileFile
{
    const char* name;
    std::function<bool (const juce::File&)> make;
    const char* reason;
};

inline bool writeText (const juce::File& file, const std::string& text)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithText (text);
}

/** Text of `levels` opening brackets or elements, far deeper than any parser's stack. */
inline std::string deeplyNested (const std::string& opening, int levels = 100000)
{
    std::string text;
    text.reserve (opening.size() * (std::size_t) levels);

    for (int i = 0; i < levels; ++i)
        text += opening;

    return text;
}

/** The cases that every local file shares: a FIFO (opening it for reading would block),
    a link to /dev/zero (endless) and a sparse file of 256 MiB (huge, yet no disk). */
inline std::vector<HostileFile> hostileSpecialFiles()
{
    return {
        { "fifo", [] (const juce::File& f)
          { return f.getParentDirectory().createDirectory() && ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          "not a regular file" },
        { "link to /dev/zero", [] (const juce::File& f)
          { return f.getParentDirectory().createDirectory() && ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; },
          "not a regular file" },
        { "huge", [] (const juce::File& f)
          { return writeText (f, "{") && ::truncate (f.getFullPathName().toRawUTF8(), (off_t) 256 << 20) == 0; },
          "larger than 1048576 bytes" },
    };
}

/** True when something, a dangling link included, is at the file's path. */
inline bool somethingAt (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

} // namespace oqtest
