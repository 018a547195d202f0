#pragma once

namespace oq::platform
{

/** Names the calling thread as the system shows it (Linux keeps 15 characters). */
void setCurrentThreadName (const char* name);

} // namespace oq::platform
