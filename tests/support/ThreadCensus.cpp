#include "support/ThreadCensus.h"

#include <pthread.h>

#include <filesystem>
#include <fstream>

namespace oqtest
{

int countThreadsNamed (const std::string& prefix)
{
    int count = 0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;

        if (std::getline (comm, name) && name.rfind (prefix, 0) == 0)
            ++count;
    }

    return count;
}

std::string currentThreadName()
{
    char name[16] {};
    ::pthread_getname_np (::pthread_self(), name, sizeof (name));
    return name;
}

} // namespace oqtest
