#include "common/ExceptionBarrier.h"
#include "platform/HostLoop.h"

#include <liboq.h>

#include <algorithm>

namespace oq
{

int OqPumpMessages (int timeoutMs)
{
    // A failure inside a callback counts as nothing handled: -1 would tell the host to stop pumping.
    return returnOnException (0, [timeoutMs] { return platform::pumpMessages (timeoutMs); });
}

int OqGetMessageFds (int* fds, int capacity)
{
    return returnOnException (0, [fds, capacity]
    {
        const auto available = platform::messageFds();

        if (fds != nullptr)
            std::copy_n (available.begin(), std::min ((int) available.size(), std::max (capacity, 0)), fds);

        return (int) available.size();
    });
}

} // namespace oq
