/*
 * Names native threads through pthreads, cutting the name to what Linux accepts.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace oq::platform
{

namespace
{
    void nameNativeThread (pthread_t thread, const char* name)
    {
        // Linux rejects a longer name instead of cutting it. strncpy writes at most 15 bytes, so
        // the zeroed last one always ends the text.
        char shortName[16] {};
        std::strncpy (shortName, name, sizeof (shortName) - 1);
        ::pthread_setname_np (thread, shortName);
    }
}

void nameThread (std::thread& thread, const char* name)
{
    nameNativeThread (thread.native_handle(), name);
}

void nameThisThread (const char* name)
{
    nameNativeThread (::pthread_self(), name);
}

} // namespace oq::platform
