#pragma once

#include "platform/HostLoop.h"

#include <poll.h>

#include <vector>

namespace oqtest
{

/** Dispatches what is pending on the message thread, until nothing is. */
inline void dispatchPendingMessages()
{
    while (oq::platform::pumpMessages (0) > 0)
    {
    }
}

/** Waits on the message thread, without dispatching, until a message is queued; false
    at the time-out. Lets a test act between a worker's post and its delivery. */
inline bool waitUntilMessageQueued (int timeoutMs = 20000)
{
    std::vector<pollfd> fds;

    for (const auto fd : oq::platform::messageFds())
        fds.push_back ({ fd, POLLIN, 0 });

    return ::poll (fds.data(), (nfds_t) fds.size(), timeoutMs) > 0;
}

} // namespace oqtest
