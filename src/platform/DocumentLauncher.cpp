/*
 * Opens documents by starting xdg-open as a child, and finds the documents folder through
 * XDG_DATA_DIRS. The child goes straight to reapLater, so its exit status is not looked at.
 */
#include "platform/DocumentLauncher.h"

#include "platform/ChildLauncher.h"

#include <cstdlib>

namespace oq::platform
{
namespace
{
    juce::File firstSystemDataFolder()
    {
        const auto* configured = std::getenv ("XDG_DATA_DIRS");

        // Relative entries are skipped: "share:/opt/share:/usr/share" gives /opt/share, whether or
        // not that folder exists.
        for (const auto& entry : juce::StringArray::fromTokens (configured != nullptr ? configured : "", ":", {}))
            if (juce::File::isAbsolutePath (entry))
                return juce::File (entry);

        return juce::File ("/usr/share");
    }
} // namespace

bool openDocument (const juce::File& document)
{
    const auto launcher = launchWithoutShell ("xdg-open", document.getFullPathName());

    if (launcher)
        reapLater (*launcher);

    return launcher.has_value();
}

std::optional<juce::File> getCommonProgramsFolder()
{
    const auto folder = firstSystemDataFolder().getChildFile ("doc");

    if (folder.isDirectory())
        return folder;

    return {};
}

} // namespace oq::platform
