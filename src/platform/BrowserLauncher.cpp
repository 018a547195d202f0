#include "platform/BrowserLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace oq::platform
{
namespace
{
    constexpr int exitWaitMs = 1000;
    constexpr int exitPollMs = 10;

    // Launchers still running when openInBrowser returned; reaped by later calls so that
    // none stays a zombie for long.
    std::mutex stillRunningLock;
    std::vector<pid_t> stillRunning;

    void reapFinishedLaunchers()
    {
        const std::lock_guard<std::mutex> lock (stillRunningLock);

        stillRunning.erase (std::remove_if (stillRunning.begin(), stillRunning.end(),
                                            [] (pid_t pid) { return ::waitpid (pid, nullptr, WNOHANG) != 0; }),
                            stillRunning.end());
    }

    // True unless the child ends with a failure within exitWaitMs.
    bool launcherSucceeded (pid_t pid)
    {
        for (int waited = 0; waited < exitWaitMs; waited += exitPollMs)
        {
            int status = 0;
            const auto result = ::waitpid (pid, &status, WNOHANG);

            if (result == pid)
                return WIFEXITED (status) && WEXITSTATUS (status) == 0;

            if (result < 0 && errno != EINTR)
                return errno == ECHILD; // the host reaps its children itself

            juce::Thread::sleep (exitPollMs);
        }

        const std::lock_guard<std::mutex> lock (stillRunningLock);
        stillRunning.push_back (pid);
        return true;
    }
} // namespace

bool openInBrowser (const juce::String& address)
{
    reapFinishedLaunchers();

    const auto* configured = std::getenv ("BROWSER");
    const juce::String program (configured != nullptr && *configured != 0 ? configured : "xdg-open");

    std::vector<char*> arguments { const_cast<char*> (program.toRawUTF8()),
                                   const_cast<char*> (address.toRawUTF8()),
                                   nullptr };

    pid_t pid = 0;

    if (::posix_spawnp (&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
        return false;

    return launcherSucceeded (pid);
}

} // namespace oq::platform
