#include "platform/DocumentLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace oq::platform
{
namespace
{
    std::mutex launchersLock;
    std::vector<pid_t> launchers;

    void forgetFinishedLaunchers()
    {
        launchers.erase (std::remove_if (launchers.begin(), launchers.end(),
                                         [] (pid_t pid) { return ::waitpid (pid, nullptr, WNOHANG) != 0; }),
                         launchers.end());
    }

    juce::File firstSystemDataFolder()
    {
        const auto* configured = std::getenv ("XDG_DATA_DIRS");

        for (const auto& entry : juce::StringArray::fromTokens (configured != nullptr ? configured : "", ":", {}))
            if (juce::File::isAbsolutePath (entry))
                return juce::File (entry);

        return juce::File ("/usr/share");
    }
} // namespace

bool openDocument (const juce::File& document)
{
    const std::lock_guard<std::mutex> lock (launchersLock);
    forgetFinishedLaunchers();

    const juce::String program ("xdg-open");
    const auto path = document.getFullPathName();
    std::vector<char*> arguments { const_cast<char*> (program.toRawUTF8()),
                                   const_cast<char*> (path.toRawUTF8()),
                                   nullptr };

    pid_t pid = 0;

    if (::posix_spawnp (&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
        return false;

    launchers.push_back (pid);
    return true;
}

std::optional<juce::File> getCommonProgramsFolder()
{
    const auto folder = firstSystemDataFolder().getChildFile ("doc");

    if (folder.isDirectory())
        return folder;

    return {};
}

} // namespace oq::platform
