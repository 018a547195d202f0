#pragma once

#include <string>

namespace oqtest
{

/** The number of this process's threads whose system name starts with prefix. */
int countThreadsNamed (const std::string& prefix);

/** The system name of the calling thread. */
std::string currentThreadName();

} // namespace oqtest
