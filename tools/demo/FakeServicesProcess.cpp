/*
 * Starts a program with its standard input and output tied to two pipes, and waits up to 30
 * seconds for its first line to learn the base URL. Everything read goes through one text buffer:
 * the constructor cuts the first line from it, and takeLines later removes whole lines and leaves
 * a partial one for the next call. The destructor closes the pipes, then stops the child and waits
 * for it.
 */
#include "FakeServicesProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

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

    // O_CLOEXEC keeps the original descriptors out of the child; the copies made by dup2 do not
    // carry the flag. Otherwise the child would hold the write end of its own input and never see
    // it close.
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
    // The parent closes its copies of the child's two ends next. While it held the write end of
    // the output pipe, reading would not report the end after the child had exited.
    posix_spawn_file_actions_destroy (&actions);
    ::close (toChild[0]);
    ::close (fromChild[1]);
    stdinPipe = toChild[1];
    stdoutPipe = fromChild[0];
    ::fcntl (stdoutPipe, F_SETFL, O_NONBLOCK);

    if (! spawned)
        return;

    // Set only after a successful start, so the destructor has no process to stop otherwise.
    child = pid;

    // The program announces where it listens once it serves; a sanitised build starts slowly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    // Waits in steps of at most 100 ms so that the deadline is checked, and gives up early if the
    // output ends, as it does when the program exits at once.
    while (unfinishedLine.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        if (! readAvailable (100))
            break;

    if (const auto end = unfinishedLine.find ('\n'); end != std::string::npos)
    {
        // Text that arrived after the first line stays in the buffer for takeLines. Without an
        // "assistant=" value the URL stays empty and isServing reports false.
        baseUrl = valueAfter (unfinishedLine.substr (0, end), "assistant");
        unfinishedLine.erase (0, end + 1);
    }
}

FakeServicesProcess::~FakeServicesProcess()
{
    if (stdinPipe >= 0)
        ::close (stdinPipe);

    if (stdoutPipe >= 0)
        ::close (stdoutPipe);

    // The check matters because kill with -1 would signal every process the user may signal.
    // Waiting for the child afterwards keeps it from remaining as a zombie.
    if (child > 0)
    {
        ::kill (child, SIGTERM);
        int status = 0;
        ::waitpid (child, &status, 0);
    }
}

std::vector<std::string> FakeServicesProcess::takeLines()
{
    // The result is ignored on purpose: even after the child has closed its output, lines already
    // in the buffer are still handed out.
    readAvailable (0);
    std::vector<std::string> lines;

    for (auto end = unfinishedLine.find ('\n'); end != std::string::npos; end = unfinishedLine.find ('\n'))
    {
        lines.push_back (unfinishedLine.substr (0, end));
        unfinishedLine.erase (0, end + 1);
    }

    return lines;
}

/** Reads what the pipe holds, waiting up to `timeoutMs` for the first byte; false at its end. */
bool FakeServicesProcess::readAvailable (int timeoutMs)
{
    if (stdoutPipe < 0)
        return false;

    pollfd readable { stdoutPipe, POLLIN, 0 };

    // A timeout is no end of the output, so it counts as true and the caller may try again.
    if (::poll (&readable, 1, timeoutMs) <= 0)
        return true;

    char buffer[4096];

    for (;;)
    {
        // The pipe is non-blocking, so the loop empties it and stops at EAGAIN instead of waiting
        // for more.
        const auto count = ::read (stdoutPipe, buffer, sizeof (buffer));

        if (count > 0)
            unfinishedLine.append (buffer, static_cast<std::size_t> (count));
        else if (count == 0)
            return false;
        else
            return errno == EAGAIN || errno == EINTR;
    }
}

} // namespace oqdemo
