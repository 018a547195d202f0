#include "FakeServicesProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

extern char** environ;

namespace oqdemo
{

namespace
{
    /** The value of "key=" in the program's "listening ..." line. */
    std::string valueAfter (const std::string& line, const std::string& key)
    {
        const auto start = line.find (" " + key + "=");

        if (start == std::string::npos)
            return {};

        const auto valueStart = start + key.size() + 2;
        return line.substr (valueStart, line.find_first_of (" \n", valueStart) - valueStart);
    }
} // namespace

FakeServicesProcess::FakeServicesProcess (const std::string& programPath, const std::vector<std::string>& arguments)
{
    int toChild[2], fromChild[2];

    if (::pipe2 (toChild, O_CLOEXEC) != 0)
        return;

    if (::pipe2 (fromChild, O_CLOEXEC) != 0)
    {
        ::close (toChild[0]);
        ::close (toChild[1]);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);

    std::vector<char*> argv { const_cast<char*> (programPath.c_str()) };

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    pid_t pid = -1;
    const bool spawned = ::posix_spawn (&pid, programPath.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    ::close (toChild[0]);
    ::close (fromChild[1]);
    stdinPipe = toChild[1];

    if (spawned)
    {
        child = pid;

        if (auto* output = ::fdopen (fromChild[0], "r"))
        {
            char line[1024] = {};

            if (std::fgets (line, sizeof (line), output) != nullptr)
                baseUrl = valueAfter (line, "assistant");

            std::fclose (output);
            return;
        }
    }

    ::close (fromChild[0]);
}

FakeServicesProcess::~FakeServicesProcess()
{
    if (stdinPipe >= 0)
        ::close (stdinPipe);

    if (child > 0)
    {
        ::kill (child, SIGTERM);
        int status = 0;
        ::waitpid (child, &status, 0);
    }
}

} // namespace oqdemo
