/*
 * Goes below juce::StreamingSocket to the POSIX socket calls. The two port tests open a descriptor
 * of their own, which ScopedDescriptor closes on every return path. The other functions borrow the
 * raw handle of a caller's socket and leave closing it to the caller. Nothing is kept between
 * calls, so they need no particular order.
 */
#include "platform/LoopbackSockets.h"

#include "platform/ScopedDescriptor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace oq::platform
{
namespace
{
    // Waits for a non-blocking connect to end. poll reports the descriptor ready after a refused
    // connection as well as after an accepted one, so SO_ERROR decides: 0 means connected,
    // ECONNREFUSED means nobody listens.
    bool connectionCompleted (int fd, int timeoutMs)
    {
        pollfd pfd { fd, POLLOUT, 0 };
        int ready = 0;

        do
            ready = ::poll (&pfd, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);

        if (ready <= 0)
            return false;

        int error = 0;
        socklen_t length = sizeof (error);
        return ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
} // namespace

bool canBindToAnyAddress (int port)
{
    const ScopedDescriptor socket (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (socket.fd < 0)
        return false;

    // As juce::StreamingSocket's listeners do, so that both tests judge the port alike.
    const int reuse = 1;
    ::setsockopt (socket.fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_ANY);

    return ::bind (socket.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
}

Ipv6LoopbackAnswer probeIpv6Loopback (int port, int timeoutMs)
{
    // Non-blocking, so that connect returns at once and the wait happens in poll, where timeoutMs
    // bounds it.
    const ScopedDescriptor socket (::socket (AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));

    if (socket.fd < 0)
        return Ipv6LoopbackAnswer::unavailable;

    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons ((uint16_t) port);
    address.sin6_addr = in6addr_loopback;

    if (::connect (socket.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        return Ipv6LoopbackAnswer::answered;

    // Without an IPv6 loopback address the socket can still open, and only connect tells.
    if (errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT)
        return Ipv6LoopbackAnswer::unavailable;

    // EINPROGRESS alone means the outcome is still open; a refusal can also arrive here directly.
    if (errno != EINPROGRESS)
        return Ipv6LoopbackAnswer::notAnswered;

    return connectionCompleted (socket.fd, timeoutMs) ? Ipv6LoopbackAnswer::answered
                                                      : Ipv6LoopbackAnswer::notAnswered;
}

void shutdownSending (juce::StreamingSocket& socket)
{
    const auto fd = socket.getRawSocketHandle();

    if (fd >= 0)
        ::shutdown (fd, SHUT_WR);
}

std::vector<bool> waitUntilReadable (const std::vector<juce::StreamingSocket*>& sockets, int timeoutMs)
{
    std::vector<pollfd> waits;

    // One entry per socket, in order, keeps the indexes of waits and readable the same. poll skips
    // a negative handle, so its result stays false.
    for (auto* socket : sockets)
        waits.push_back ({ socket->getRawSocketHandle(), POLLIN, 0 });

    std::vector<bool> readable (sockets.size(), false);

    if (::poll (waits.data(), (nfds_t) waits.size(), timeoutMs) <= 0)
        return readable;

    // poll reports the last three unasked. They count as readable, so that the caller's next read
    // meets the end or the error.
    for (std::size_t i = 0; i < waits.size(); ++i)
        readable[i] = (waits[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;

    return readable;
}

void setCloseOnExec (juce::StreamingSocket& socket)
{
    const auto fd = socket.getRawSocketHandle();

    // The old flags are read first because F_SETFD replaces them all.
    if (fd >= 0)
        ::fcntl (fd, F_SETFD, ::fcntl (fd, F_GETFD) | FD_CLOEXEC);
}

int sendWithoutSignal (juce::StreamingSocket& socket, const void* bytes, int size)
{
    const auto fd = socket.getRawSocketHandle();

    if (fd < 0 || size < 0)
        return -1;

    ssize_t sent = 0;

    do
        sent = ::send (fd, bytes, (size_t) size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);

    return sent < 0 ? -1 : (int) sent;
}

} // namespace oq::platform
