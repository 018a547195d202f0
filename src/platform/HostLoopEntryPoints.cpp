#include "platform/HostLoop.h"

#include <liboq.h>

#include <algorithm>

namespace oq
{

int OqPumpMessages (int timeoutMs)
{
    return platform::pumpMessages (timeoutMs);
}

int OqGetMessageFds (int* fds, int capacity)
{
    const auto available = platform::messageFds();

    if (fds != nullptr)
        std::copy_n (available.begin(), std::min ((int) available.size(), std::max (capacity, 0)), fds);

    return (int) available.size();
}

} // namespace oq
