/*
 * Accepts loopback connections on one thread and gives each its own thread, which reads a request,
 * logs it, waits at the gate, calls the handler and sends the reply, again and again while the
 * connection may be kept. Socket waits and delays also poll a wake pipe: `stop` writes one byte
 * that nobody reads, so the pipe stays readable and ends present and later waits alike.
 * `connectionsLock` guards the list and the closing of sockets. `stop` joins the threads before it
 * closes the descriptors they use.
 */
#include "HttpServer.h"

#include "HttpWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace oqfake
{

namespace
{
    constexpr std::size_t maximumHeadSize = 1 << 20;

    /** Decrements the in-flight count when a request's answer ends, whichever way. */
    struct InFlightScope
    {
        // Counts the request in and raises the maximum if needed. A failed exchange reloads
        // `seen`, so with `now` 3 and `seen` 2 either 3 is stored or another thread's 4 ends the
        // loop.
        InFlightScope (std::atomic<int>& count, std::atomic<int>& maximum) : counter (count)
        {
            const int now = ++counter;
            int seen = maximum.load();

            while (now > seen && ! maximum.compare_exchange_weak (seen, now))
            {
            }
        }

        ~InFlightScope() { --counter; }

        InFlightScope (const InFlightScope&) = delete;
        InFlightScope& operator= (const InFlightScope&) = delete;

        std::atomic<int>& counter;
    };
} // namespace

// Held by unique_ptr, so its address stays valid for the serving thread, which works on a
// reference until it is joined.
struct HttpServer::Connection
{
    int id = 0;
    int socket = -1; // closed and set to -1 under connectionsLock
    // Set only after an answer, so a new connection does not count as idle before its first
    // request.
    std::atomic<bool> idle { false };
    std::atomic<bool> finished { false };
    std::thread thread;
};

HttpServer::HttpServer (RequestLog& requestLog, Handler requestHandler)
    : log (requestLog), handler (std::move (requestHandler))
{
}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start (int port)
{
    // Already running: the call succeeds, keeps the present port and ignores the argument.
    if (acceptThread.joinable())
        return true;

    listenSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenSocket < 0)
        return false;

    const int yes = 1;
    ::setsockopt (listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // getsockname writes the port really bound into `address`, which matters when port 0 was asked
    // for. The pipe is made last, so on failure only the listening socket has to be closed.
    if (::bind (listenSocket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenSocket, 128) != 0
        || ::getsockname (listenSocket, reinterpret_cast<sockaddr*> (&address), &length) != 0
        || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
    {
        ::close (listenSocket);
        listenSocket = -1;
        return false;
    }

    boundPort = ntohs (address.sin_port);
    stopping = false;
    // An earlier `stop` leaves both hold points refusing every `pass`, so they are resumed before
    // the accept thread can bring in requests.
    requestGate.resume();
    replyHold.resume();
    acceptThread = std::thread ([this] { acceptLoop(); });
    return true;
}

void HttpServer::stop()
{
    if (! acceptThread.joinable())
        return;

    stopping = true;
    const char wake = 'x';
    [[maybe_unused]] auto written = ::write (wakePipe[1], &wake, 1);

    // Threads held here wait on a condition variable and would not notice the pipe. The accept
    // thread is joined next, so that no connection can be added once the list has been taken.
    requestGate.stop();
    replyHold.stop();
    acceptThread.join();

    std::list<std::unique_ptr<Connection>> remaining;
    {
        // The list is emptied under the lock but joined outside it, because each serving thread
        // takes the same lock to close its socket and a join inside would deadlock.
        std::lock_guard<std::mutex> guard (connectionsLock);
        remaining.swap (connections);
    }

    for (auto& connection : remaining)
        connection->thread.join();

    ::close (listenSocket);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    listenSocket = wakePipe[0] = wakePipe[1] = -1;
}

//==============================================================================
bool HttpServer::waitFor (int socket, short events) const
{
    pollfd fds[2] = { { socket, events, 0 }, { wakePipe[0], POLLIN, 0 } };

    for (;;)
    {
        const int ready = ::poll (fds, 2, -1);

        if (ready < 0 && errno == EINTR)
            continue;

        // A wake-up wins over a ready socket. An error or hang-up on the socket also counts as
        // ready, and the recv, send or accept that follows reports it.
        return ready > 0 && fds[1].revents == 0;
    }
}

bool HttpServer::sleepUnlessStopping (std::chrono::milliseconds duration) const
{
    pollfd wake { wakePipe[0], POLLIN, 0 };
    const auto deadline = Clock::now() + duration;

    for (auto now = Clock::now(); now < deadline; now = Clock::now())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now).count();

        // The cast above drops fractions, so with 0.4 ms left the timeout would be 0 and the loop
        // would spin; it waits at least 1 ms.
        if (::poll (&wake, 1, static_cast<int> (std::max<long long> (left, 1))) > 0)
            return false;
    }

    // A zero duration skips the loop, which leaves this flag as the only check for a stop.
    return ! stopping;
}

bool HttpServer::sendAll (int socket, const char* data, std::size_t size) const
{
    while (size > 0)
    {
        if (! waitFor (socket, POLLOUT))
            return false;

        // The socket is non-blocking, so a send may take only part: if 4 of 10 bytes go out, the
        // next round sends the other 6. MSG_NOSIGNAL makes a write to a closed peer an error
        // instead of a signal that would end the process.
        const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);

        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;

        if (sent <= 0)
            return false;

        data += sent;
        size -= static_cast<std::size_t> (sent);
    }

    return true;
}

//==============================================================================
void HttpServer::acceptLoop()
{
    while (waitFor (listenSocket, POLLIN))
    {
        const int socket = ::accept4 (listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);

        if (socket < 0)
            continue;

        // A reply goes out as head and body: without this the body would wait for the
        // client's delayed ACK of the head on a kept connection.
        const int noDelay = 1;
        ::setsockopt (socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof (noDelay));

        // Threads that are done are joined when a new connection comes in; those ending after the
        // last one wait for `stop`.
        reapFinishedConnections();

        auto connection = std::make_unique<Connection>();
        connection->id = log.openConnection();
        connection->socket = socket;
        // Taken before the move below; it refers to the heap object, which stays where it is when
        // the pointer goes into the list.
        auto& started = *connection;

        std::lock_guard<std::mutex> guard (connectionsLock);
        connections.push_back (std::move (connection));
        started.thread = std::thread ([this, &started] { serve (started); });
    }
}

void HttpServer::reapFinishedConnections()
{
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> guard (connectionsLock);

        for (auto it = connections.begin(); it != connections.end();)
        {
            // splice moves the node into the other list, so its successor must be read first.
            auto next = std::next (it);

            if ((*it)->finished)
                finished.splice (finished.end(), connections, it);

            it = next;
        }
    }

    for (auto& connection : finished)
        connection->thread.join();
}

void HttpServer::serve (Connection& connection)
{
    // Bytes received but not yet used. It outlives a single request because one read may also
    // bring the start of the next.
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    char chunk[16384];

    // Appends one read to the buffer. True means look again, even if nothing came in; false means
    // the peer closed, the read failed or the server is stopping.
    const auto readMore = [&]
    {
        if (! waitFor (connection.socket, POLLIN))
            return false;

        const auto received = ::recv (connection.socket, chunk, sizeof (chunk), 0);
        connection.idle = false;

        if (received < 0 && (errno == EAGAIN || errno == EINTR))
            return true;

        if (received <= 0)
            return false;

        buffer.append (chunk, static_cast<std::size_t> (received));
        return true;
    };

    const auto readRequest = [&]() -> std::optional<RecordedRequest>
    {
        // The size is checked before each read, so the buffer can pass the limit by up to one
        // chunk.
        while ((headEnd = buffer.find ("\r\n\r\n")) == std::string::npos)
            if (buffer.size() > maximumHeadSize || ! readMore())
                return std::nullopt;

        auto request = parseRequestHead (buffer.substr (0, headEnd));

        if (! request)
            return std::nullopt;

        request->connectionId = connection.id;
        request->arrivedAt = Clock::now();
        buffer.erase (0, headEnd + 4);

        const auto expect = request->header ("Expect");

        if (expect && equalsIgnoringCase (*expect, "100-continue"))
        {
            // A client that sent this header may hold back its body until the interim response
            // arrives, so that has to go out before the body is read.
            const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";

            if (! sendAll (connection.socket, continueLine.data(), continueLine.size()))
                return std::nullopt;
        }

        const auto transferEncoding = request->header ("Transfer-Encoding");

        if (transferEncoding && equalsIgnoringCase (*transferEncoding, "chunked"))
        {
            for (;;)
            {
                std::size_t consumed = 0;
                // Each attempt decodes again from the start of the buffer, so nothing is erased
                // until the body is complete.
                const auto state = decodeChunkedBody (buffer, request->body, consumed);

                if (state == ChunkedBody::complete)
                {
                    buffer.erase (0, consumed);
                    return request;
                }

                if (state == ChunkedBody::malformed || ! readMore())
                    return std::nullopt;
            }
        }

        // Reached only without chunked encoding. A missing header counts as 0, which gives an
        // empty body.
        const auto contentLength = std::strtoull (request->header ("Content-Length").value_or ("0").c_str(), nullptr, 10);

        while (buffer.size() < contentLength)
            if (! readMore())
                return std::nullopt;

        // Takes just the announced length: with 10 announced and 14 buffered, 4 bytes stay for the
        // next request.
        request->body = buffer.substr (0, contentLength);
        buffer.erase (0, contentLength);
        return request;
    };

    for (;;)
    {
        auto request = readRequest();

        if (! request)
            break;

        log.addRequest (*request);

        if (! answer (connection, *request))
            break;

        // Bytes still buffered belong to a next request, so the connection is not waiting for one.
        connection.idle = buffer.empty();
    }

    {
        // Closing and setting -1 under the lock keeps `dropIdleConnections` from shutting down a
        // descriptor number that the system has since given to another socket.
        std::lock_guard<std::mutex> guard (connectionsLock);
        ::shutdown (connection.socket, SHUT_RDWR);
        ::close (connection.socket);
        connection.socket = -1;
    }

    log.closeConnection (connection.id);
    // Must come last: from here on the accept thread may join this thread and destroy
    // `connection`.
    connection.finished = true;
}

void HttpServer::dropIdleConnections()
{
    std::lock_guard<std::mutex> guard (connectionsLock);

    // The socket is only shut down. The serving thread then reads the end of the stream, leaves
    // its loop and does the closing.
    for (auto& connection : connections)
        if (connection->idle && connection->socket >= 0)
            ::shutdown (connection->socket, SHUT_RDWR);
}

int HttpServer::idleConnections() const
{
    std::lock_guard<std::mutex> guard (connectionsLock);
    return (int) std::count_if (connections.begin(), connections.end(),
                                [] (const auto& connection) { return connection->idle && connection->socket >= 0; });
}

bool HttpServer::answer (Connection& connection, const RecordedRequest& request)
{
    // Lives until the reply is sent or given up, so requests held at the gate or trickling count
    // as in flight.
    InFlightScope inFlightScope (inFlight, maxInFlight);
    log.notifyChange();

    if (! requestGate.pass())
        return false;

    Reply reply;

    // An exception that left the connection thread would end the process; one derived from
    // std::exception becomes a 500 reply instead.
    try
    {
        reply = handler (request);
    }
    catch (const std::exception& e)
    {
        reply = Reply::error (500, std::string ("fake handler failed: ") + e.what());
    }

    return sendReply (connection, request, reply);
}

bool HttpServer::sendReply (Connection& connection, const RecordedRequest& request, const Reply& reply)
{
    // The hold comes first, so the delay starts only after the release. Both also apply to a reply
    // that closes without sending anything.
    if (reply.holdUntilReleased && ! replyHold.pass())
        return false;

    if (! sleepUnlessStopping (reply.delayBeforeStatus))
        return false;

    if (reply.ending == Reply::Ending::closeWithoutReply)
        return false;

    // False for every ending but complete, so a body cut short is followed by the close in
    // `serve`.
    const auto keepOpen = keepsConnectionOpen (request, reply);
    const auto head = formatReplyHead (reply, keepOpen);
    const auto payload = formatReplyPayload (reply);

    if (! sendAll (connection.socket, head.data(), head.size()))
        return false;

    if (reply.ending == Reply::Ending::endlessBody)
    {
        // Ends only when a send fails, because the client went away or the server is stopping.
        while (sendAll (connection.socket, payload.data(), payload.size()))
            ;

        return false;
    }

    if (reply.trickleBytesPerSecond == 0)
        return sendAll (connection.socket, payload.data(), payload.size()) && keepOpen;

    // Slices of a tenth of the rate, each followed by a tenth of a second.
    const auto slice = std::max<std::size_t> (1, reply.trickleBytesPerSecond / 10);
    // At 50 bytes per second this is 5 bytes every 100 ms. Below 10 the slice stays at one byte
    // and the pause grows: a rate of 4 gives 250 ms.
    const auto pause = std::chrono::milliseconds (1000 * slice / reply.trickleBytesPerSecond);

    for (std::size_t offset = 0; offset < payload.size(); offset += slice)
    {
        const auto size = std::min (slice, payload.size() - offset);

        if (! sendAll (connection.socket, payload.data() + offset, size) || ! sleepUnlessStopping (pause))
            return false;
    }

    return keepOpen;
}

} // namespace oqfake
