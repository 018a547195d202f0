/*
 * A small loopback HTTP server that counts body bytes instead of storing them. The constructor
 * binds a socket and starts a thread on run, which accepts connections and hands them one by one
 * to serve. The results reach other threads through atomics, and the destructor stops and joins
 * the thread before closing the socket it uses.
 */
#include "DiscardingHttpSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace oqbench
{
namespace
{
    // The value of the Content-Length header in headers; 0 without one.
    std::size_t contentLength (std::string headers)
    {
        // Header names are case-insensitive, so the copy is lowered before the search. The
        // unsigned char parameter keeps bytes above 127 valid for tolower.
        std::transform (headers.begin(), headers.end(), headers.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        // The leading line break ties the match to the start of a header line, so a name such as
        // x-content-length is not taken for it.
        const auto at = headers.find ("\r\ncontent-length:");

        if (at == std::string::npos)
            return 0;

        // 17 is the length of the text searched for, line break and colon included; strtoull skips
        // the blanks that follow.
        return (std::size_t) std::strtoull (headers.c_str() + at + 17, nullptr, 10);
    }
} // namespace

DiscardingHttpSink::DiscardingHttpSink()
{
    listenSocket = ::socket (AF_INET, SOCK_STREAM, 0);

    sockaddr_in address {};
    // The port is left at zero, so the system picks a free one; getsockname below writes the
    // chosen port back into address.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    if (listenSocket < 0
        || ::bind (listenSocket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenSocket, 4) != 0
        || ::getsockname (listenSocket, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        if (listenSocket >= 0)
            ::close (listenSocket);

        // Makes isListening return false and keeps the destructor from closing the socket twice.
        // No thread has been started on this path.
        listenSocket = -1;
        return;
    }

    port = ntohs (address.sin_port);
    thread = std::thread ([this] { run(); });
}

DiscardingHttpSink::~DiscardingHttpSink()
{
    stopping = true;

    if (thread.joinable())
        thread.join();

    if (listenSocket >= 0)
        ::close (listenSocket);
}

std::string DiscardingHttpSink::url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (port) + "/" + path;
}

void DiscardingHttpSink::run()
{
    while (! stopping)
    {
        // The 100 ms timeout lets an idle thread look at stopping again; a plain accept would
        // block until a client came.
        pollfd listening { listenSocket, POLLIN, 0 };

        if (::poll (&listening, 1, 100) <= 0)
            continue;

        const auto connection = ::accept (listenSocket, nullptr, nullptr);

        if (connection >= 0)
        {
            serve (connection);
            ::close (connection);
        }
    }
}

void DiscardingHttpSink::serve (int connection)
{
    char buffer[65536];
    std::string headers;
    std::size_t bodyRead = 0;

    // The headers, and whatever of the body came with them.
    for (;;)
    {
        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);

        if (got <= 0)
            return;

        // The blank line that ends the headers can be split between two reads, so the search runs
        // over everything received so far.
        headers.append (buffer, (std::size_t) got);
        const auto end = headers.find ("\r\n\r\n");

        if (end != std::string::npos)
        {
            // With the blank line found at 100 and 150 bytes received, 150 - 104 = 46 bytes are
            // already body. The headers are cut to 102 bytes, keeping the last line's own line
            // break.
            bodyRead = headers.size() - (end + 4);
            headers.resize (end + 2);
            break;
        }
    }

    const auto length = contentLength (headers);

    // Stops at the announced length rather than at end of stream, because the client keeps the
    // connection open while it waits for the reply.
    while (bodyRead < length && ! stopping)
    {
        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);

        if (got <= 0)
            return;

        bodyRead += (std::size_t) got;
    }

    // Counted before the reply, which the client may act on at once.
    bodyBytes = bodyRead;
    // Raised after bodyBytes is stored, so a thread that sees the new count does not read an older
    // request's size.
    ++answered;

    // The send leaves out the terminating null, and MSG_NOSIGNAL turns a client that has already
    // gone into an error return instead of a SIGPIPE that would end the process.
    static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send (connection, reply, sizeof (reply) - 1, MSG_NOSIGNAL);
}

} // namespace oqbench
