/*
 * Exchanges raw bytes with a server on the loopback address. Everything received collects in one
 * buffer that is searched but never emptied. A failed connect leaves the descriptor at -1, which
 * makes sending fail and reading stop at once.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace oqfake::test
{

RawConnection::RawConnection (int port)
{
    socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (socket >= 0 && ::connect (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (socket);
        socket = -1;
    }
}

RawConnection::~RawConnection()
{
    if (socket >= 0)
        ::close (socket);
}

bool RawConnection::send (const std::string& bytes)
{
    std::size_t sent = 0;

    // The system may accept only part of the bytes, so the loop goes on from where the last call
    // stopped.
    while (socket >= 0 && sent < bytes.size())
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end
        // the test process.
        const auto n = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return false;

        sent += static_cast<std::size_t> (n);
    }

    return socket >= 0;
}

bool RawConnection::finishSending()
{
    return socket >= 0 && ::shutdown (socket, SHUT_WR) == 0;
}

bool RawConnection::readSome (std::chrono::steady_clock::time_point deadline)
{
    // Worked out anew for each read, so many small reads cannot stretch the total wait. Less than
    // a millisecond rounds down to 0 and counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

    if (socket < 0 || peerClosed || left <= 0)
        return false;

    pollfd readable { socket, POLLIN, 0 };

    if (::poll (&readable, 1, static_cast<int> (left)) <= 0)
        return false;

    char buffer[65536];
    const auto n = ::recv (socket, buffer, sizeof (buffer), 0);

    // Zero means the peer finished sending and a negative value is an error; both count as closed.
    if (n <= 0)
    {
        peerClosed = true;
        return false;
    }

    receivedBytes.append (buffer, static_cast<std::size_t> (n));
    return true;
}

bool RawConnection::readUntil (const std::string& marker, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    // Searches the whole buffer, so a marker that came earlier or was split over two reads is
    // found.
    while (receivedBytes.find (marker) == std::string::npos)
        if (! readSome (deadline))
            return false;

    return true;
}

bool RawConnection::readUntilClosed (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (readSome (deadline))
    {
    }

    // The loop ends on a timeout as well; the flag tells the two apart.
    return peerClosed;
}

} // namespace oqfake::test
