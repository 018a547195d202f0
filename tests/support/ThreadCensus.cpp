/*
 * Counts threads by reading the name the kernel lists for each one under /proc, and polls that
 * count until it falls to an expected number or five seconds have passed.
 */
#include "support/ThreadCensus.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace oqtest
{

int countThreadsNamed (const std::string& prefix)
{
    int count = 0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;

        // A thread that ends after it was listed makes the read fail and is not counted. The
        // kernel keeps 15 characters of a name, so a longer prefix never matches.
        if (std::getline (comm, name) && name.rfind (prefix, 0) == 0)
            ++count;
    }

    return count;
}

int countThreadsNamedOnceEnded (const std::string& prefix, int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    auto count = countThreadsNamed (prefix);

    while (count > expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        count = countThreadsNamed (prefix);
    }

    return count;
}

} // namespace oqtest
