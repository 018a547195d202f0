#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace oq::platform
{

void nameThread (std::thread& thread, const char* name)
{
    char shortName[16] {};
    std::strncpy (shortName, name, sizeof (shortName) - 1);
    ::pthread_setname_np (thread.native_handle(), shortName);
}

} // namespace oq::platform
