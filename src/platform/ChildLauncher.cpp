/*
 * Spawns child processes without a shell and collects their exit statuses. Ids passed to reapLater
 * wait in a list under a mutex, and a launch first sweeps that list without blocking. Nothing else
 * here sweeps it, so a child that ends after the last launch stays unreaped.
 */
#include "platform/ChildLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

extern char** environ;

namespace oq::platform
{
namespace
{
    std::mutex stillRunningLock;
    std::vector<pid_t> stillRunning;

    void reapFinishedChildren()
    {
        const std::lock_guard<std::mutex> lock (stillRunningLock);

        // With WNOHANG, 0 means still running, and the id stays listed. The child's id (now
        // reaped) or -1 (such as a child reaped elsewhere) takes it off, as the system may give a
        // reaped id to another process.
        stillRunning.erase (std::remove_if (stillRunning.begin(), stillRunning.end(),
                                            [] (pid_t pid) { return ::waitpid (pid, nullptr, WNOHANG) != 0; }),
                            stillRunning.end());
    }
} // namespace

std::optional<pid_t> launchWithoutShell (const juce::String& program, const juce::String& argument)
{
    reapFinishedChildren();

    // The array must end in null. It points into program and argument, which outlive the spawn
    // call.
    std::vector<char*> arguments { const_cast<char*> (program.toRawUTF8()),
                                   const_cast<char*> (argument.toRawUTF8()),
                                   nullptr };
    // The child gets standard input, output and error only: none of the host's sockets,
    // pipes or files, which it would otherwise hold as long as it runs.
    posix_spawn_file_actions_t onlyStandardDescriptors;

    if (::posix_spawn_file_actions_init (&onlyStandardDescriptors) != 0)
        return {};

    pid_t pid = 0;
    const auto started = ::posix_spawn_file_actions_addclosefrom_np (&onlyStandardDescriptors, STDERR_FILENO + 1) == 0
                      && ::posix_spawnp (&pid, arguments[0], &onlyStandardDescriptors, nullptr, arguments.data(), environ) == 0;

    ::posix_spawn_file_actions_destroy (&onlyStandardDescriptors);

    if (! started)
        return {};

    return pid;
}

void reapLater (pid_t child)
{
    const std::lock_guard<std::mutex> lock (stillRunningLock);
    stillRunning.push_back (child);
}

} // namespace oq::platform
