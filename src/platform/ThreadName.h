#pragma once

#include <thread>

namespace oq::platform
{

/** Names a thread as the system shows it (Linux keeps the first 15 characters). */
void nameThread (std::thread& thread, const char* name);

/** The same for the calling thread. */
void nameThisThread (const char* name);

} // namespace oq::platform
