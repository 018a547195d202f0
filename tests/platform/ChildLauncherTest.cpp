#include "platform/ChildLauncher.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST (ChildLauncher, aLaunchedChildHoldsOnlyStandardInputOutputAndError)
{
    // As a host would leave them: a pipe and a file opened without close-on-exec.
    int hostPipe[2] = { -1, -1 };
    ASSERT_EQ (::pipe (hostPipe), 0);
    const auto hostFile = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (hostFile, 0);

    // posix_spawn returns once the child runs its own program, so /proc shows its descriptors.
    const auto child = oq::platform::launchWithoutShell ("sleep", "30");
    ASSERT_TRUE (child.has_value());
    const auto held = descriptorsOf (*child);

    ::kill (*child, SIGKILL);
    ::waitpid (*child, nullptr, 0);
    ::close (hostPipe[0]);
    ::close (hostPipe[1]);
    ::close (hostFile);

    EXPECT_EQ (held, "0 1 2");
}
} // namespace
