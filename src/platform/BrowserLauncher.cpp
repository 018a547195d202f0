/*
 * Starts a browser program as a child process and reports on it in one of two ways: after watching
 * for an early failure, or as soon as it has started. Both ways launch through launchWithoutShell,
 * and a child that is still running goes to reapLater.
 */
#include "platform/BrowserLauncher.h"

#include "platform/ChildLauncher.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

namespace oq::platform
{
namespace
{
    constexpr int exitWaitMs = 1000;
    constexpr int exitPollMs = 10;

    // True unless the child ends with a failure within exitWaitMs.
    bool launcherSucceeded (pid_t pid)
    {
        // At most 1000 / 10 = 100 polls; only the sleeps are counted.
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

        // Still running after the wait counts as success, since the program may be the browser
        // itself, which stays open.
        reapLater (pid);
        return true;
    }

    std::optional<pid_t> launchBrowser (const juce::String& address)
    {
        const auto* configured = std::getenv ("BROWSER");
        // An empty BROWSER counts as unset.
        const juce::String program (configured != nullptr && *configured != 0 ? configured : "xdg-open");
        return launchWithoutShell (program, address);
    }
} // namespace

bool openInBrowser (const juce::String& address)
{
    const auto launcher = launchBrowser (address);
    return launcher && launcherSucceeded (*launcher);
}

bool startBrowser (const juce::String& address)
{
    const auto launcher = launchBrowser (address);

    if (launcher)
        reapLater (*launcher);

    return launcher.has_value();
}

} // namespace oq::platform
