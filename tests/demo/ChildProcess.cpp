/*
 * Starts a program with posix_spawnp, signals it and collects its exit status; a separate function
 * reads a descriptor under a deadline. The methods share only pid: above 0 it names a child not
 * yet waited for, otherwise there is none. Waiting resets it, so a later signal cannot hit a
 * process that was given the same number.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

extern char** environ;

namespace oqtest
{

namespace
{
    std::vector<std::string> mergedEnvironment (const std::vector<std::string>& overrides)
    {
        std::vector<std::string> merged;

        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string existing = *entry;
            // The '=' stays in the name, so the override "HOME=/x" replaces HOME but leaves a
            // variable called HO alone.
            const auto name = existing.substr (0, existing.find ('=') + 1);
            bool replaced = false;

            for (const auto& override : overrides)
                replaced = replaced || override.rfind (name, 0) == 0;

            if (! replaced)
                merged.push_back (existing);
        }

        merged.insert (merged.end(), overrides.begin(), overrides.end());
        return merged;
    }

    // The pointers lead into texts, which must outlive them unchanged. The closing null is how the
    // spawn call finds the end of the list.
    std::vector<char*> pointersTo (std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;

        for (auto& text : texts)
            pointers.push_back (text.data());

        pointers.push_back (nullptr);
        return pointers;
    }
} // namespace

ChildProcess::ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                            const std::vector<std::pair<int, int>>& descriptors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    for (const int output : { STDOUT_FILENO, STDERR_FILENO })
        posix_spawn_file_actions_addopen (&actions, output, "/dev/null", O_WRONLY, 0);

    // The actions run in the order they were added, so a pair takes the place of the /dev/null
    // opened on the same number.
    for (const auto& [parent, child] : descriptors)
        posix_spawn_file_actions_adddup2 (&actions, parent, child);

    auto argumentTexts = arguments;
    auto environmentTexts = mergedEnvironment (environment);
    // argv[0] is the program to run, so arguments must not be empty.
    auto argv = pointersTo (argumentTexts);
    auto envp = pointersTo (environmentTexts);

    // The call returns its error instead of setting errno, and pid has no defined value after a
    // failure.
    if (::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

ChildProcess::~ChildProcess()
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        waitForExit();
    }
}

void ChildProcess::signal (int number)
{
    if (pid > 0)
        ::kill (pid, number);
}

int ChildProcess::waitForExit()
{
    if (pid <= 0)
        return -1;

    int status = 0;

    // A signal handled by this process can interrupt the wait; the child is then still to be
    // collected.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    pid = -1;
    // A child ended by SIGTERM (15) gives 143.
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

std::string readUntilEnd (int descriptor, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::string text;

    for (;;)
    {
        // Worked out anew in each round, so timeoutMs limits the whole read and not each wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        pollfd readable { descriptor, POLLIN, 0 };

        if (left <= 0 || ::poll (&readable, 1, static_cast<int> (left)) <= 0)
            return text;

        char buffer[4096];
        const auto count = ::read (descriptor, buffer, sizeof (buffer));

        // 0 means that every writing end is closed, a negative count that the read failed; either
        // way the text so far is returned.
        if (count <= 0)
            return text;

        text.append (buffer, static_cast<std::size_t> (count));
    }
}

} // namespace oqtest
