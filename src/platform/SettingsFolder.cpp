/*
 * Works out the per-user configuration directory from the environment on every call and makes the
 * folder below it when missing.
 */
#include "platform/SettingsFolder.h"

#include <sys/stat.h>

#include <cstdlib>

namespace oq
{
namespace
{
    juce::File configHome()
    {
        const juce::String xdgConfigHome (std::getenv ("XDG_CONFIG_HOME"));

        if (juce::File::isAbsolutePath (xdgConfigHome))
            return juce::File (xdgConfigHome);

        return juce::File (juce::String (std::getenv ("HOME"))).getChildFile (".config");
    }
} // namespace

juce::File getSettingsFolder()
{
    const auto folder = configHome().getChildFile ("OQ");

    if (! folder.isDirectory())
    {
        // mkdir makes one level only, so the parent has to exist first.
        folder.getParentDirectory().createDirectory();
        ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU);
    }

    return folder;
}

} // namespace oq
