#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace oqtest
{

/** A file's or folder's permission bits (e.g. 0600); -1 when it cannot be read. */
inline int permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

} // namespace oqtest
