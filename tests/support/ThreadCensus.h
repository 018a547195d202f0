#pragma once

#include <string>

namespace oqtest
{

/** The number of this process's threads whose system name starts with prefix. */
int countThreadsNamed (const std::string& prefix);

/** Waits up to five seconds for that number to fall to expected, and returns it.
    A joined thread stays listed for a moment: the kernel wakes the joiner before it
    takes the thread out of /proc. */
int countThreadsNamedOnceEnded (const std::string& prefix, int expected);

} // namespace oqtest
