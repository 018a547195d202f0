#include "platform/ChildLauncher.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace
{
// The descriptors that a process holds now, from /proc.
juce::String descriptorsOf (pid_t pid)
{
    juce::StringArray numbers;

    if (auto* folder = ::opendir (("/proc/" + juce::String (pid) + "/fd").toRawUTF8()))
    {
        while (const auto* entry = ::readdir (folder))
            if (entry->d_name[0] != '.')
                numbers.add (entry->d_name);

        ::closedir (folder);
    }

    numbers.sortNatural();
    return numbers.joinIntoString (" ");
}

// True once the process sleeps: for `sleep`, after its start-up, during which the
// loader may hold a descriptor for a moment.
bool waitUntilSleeping (pid_t pid)
{
    for (int i = 0; i < 10000; ++i)
    {
        std::ifstream statFile ("/proc/" + std::to_string (pid) + "/stat");
        std::string stat;
        std::getline (statFile, stat);
        const auto state = stat.find (") ");

        if (state != std::string::npos && stat.compare (state + 2, 1, "S") == 0)
            return true;

        juce::Thread::sleep (1);
    }

    return false;
}

TEST (ChildLauncher, aLaunchedChildHoldsOnlyStandardInputOutputAndError)
{
    // As a host would leave them: a pipe and a file opened without close-on-exec.
    int hostPipe[2] = { -1, -1 };
    ASSERT_EQ (::pipe (hostPipe), 0);
    const auto hostFile = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (hostFile, 0);

    const auto child = oq::platform::launchWithoutShell ("sleep", "30");
    ASSERT_TRUE (child.has_value());
    EXPECT_TRUE (waitUntilSleeping (*child));
    const auto held = descriptorsOf (*child);

    ::kill (*child, SIGKILL);
    ::waitpid (*child, nullptr, 0);
    ::close (hostPipe[0]);
    ::close (hostPipe[1]);
    ::close (hostFile);

    EXPECT_EQ (held, "0 1 2");
}
} // namespace
