/*
 * Accepts loopback connections but never reads or answers, so a client's request hangs while this
 * object lives. The constructor listens before it starts the accepting thread, which keeps the
 * descriptors and counts them for waitForConnections.
 */
#include "support/HangingListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace oqtest
{

HangingListener::HangingListener()
{
    socketFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
    // back.
    if (socketFd < 0
        || ::bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (socketFd, 64) != 0
        || ::getsockname (socketFd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("cannot open a loopback listener");

    boundPort = ntohs (address.sin_port);
    acceptor = std::thread ([this] { acceptConnections(); });
}

HangingListener::~HangingListener()
{
    ::shutdown (socketFd, SHUT_RDWR);
    // The shutdown makes the blocked accept4 fail, which ends the thread. Only after the join may
    // acceptedFds be read here without a lock.
    acceptor.join();
    ::close (socketFd);

    for (auto fd : acceptedFds)
        ::close (fd);
}

bool HangingListener::waitForConnections (int count) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (connections.load() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        ::poll (nullptr, 0, 1);
    }

    return true;
}

void HangingListener::acceptConnections()
{
    for (;;)
    {
        const auto fd = ::accept4 (socketFd, nullptr, nullptr, SOCK_CLOEXEC);

        if (fd < 0)
            return;

        acceptedFds.push_back (fd);
        ++connections;
    }
}

} // namespace oqtest
