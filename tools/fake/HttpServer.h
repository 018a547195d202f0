#pragma once

#include "HoldPoint.h"
#include "Reply.h"
#include "RequestLog.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace oqfake
{

/** A small HTTP/1.1 server on 127.0.0.1 over plain POSIX sockets.

    One thread accepts; each connection gets a thread that reads a request (answering
    "Expect: 100-continue", reading Content-Length or chunked bodies), records it in the log,
    passes the gate, asks the handler for a reply and sends it, misbehaving as the reply says.
    HTTP/1.1 connections stay open for the next request, one request at a time, until either
    side asks to close ("Connection: close") or a reply ends other than complete. The handler
    runs on connection threads, concurrently.
*/
class HttpServer
{
public:
    using Handler = std::function<Reply (const RecordedRequest&)>;

    HttpServer (RequestLog& log, Handler handler);

    /** Stops and joins every thread, also while requests are held or trickling. */
    ~HttpServer();

    /** Binds 127.0.0.1 at `port` (0: any free port) and starts accepting. False if binding failed. */
    bool start (int port = 0);
    void stop();

    int port() const noexcept { return boundPort; }

    /** Holds requests after they are recorded and before they are answered, while closed. */
    HoldPoint& gate() noexcept { return requestGate; }
    const HoldPoint& gate() const noexcept { return requestGate; }

    /** Where replies made with `Reply::withHold` wait. */
    HoldPoint& heldReplies() noexcept { return replyHold; }
    const HoldPoint& heldReplies() const noexcept { return replyHold; }

    /** Requests read and not yet fully answered, and the most seen at once. */
    int concurrentRequests() const noexcept { return inFlight.load(); }
    int maxConcurrentRequests() const noexcept { return maxInFlight.load(); }
    void resetMaxConcurrentRequests() { maxInFlight.store (inFlight.load()); }

    /** Closes every connection that is waiting for its next request, as a server whose
        keep-alive time ran out; a request already on its way there is lost with it. */
    void dropIdleConnections();

    /** Connections that answered a request and wait for the next. */
    int idleConnections() const;

private:
    struct Connection;

    RequestLog& log;
    Handler handler;
    HoldPoint requestGate { false };
    HoldPoint replyHold { true };

    int listenSocket = -1;
    int wakePipe[2] = { -1, -1 };
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;

    mutable std::mutex connectionsLock;
    std::list<std::unique_ptr<Connection>> connections;

    std::atomic<int> inFlight { 0 };
    std::atomic<int> maxInFlight { 0 };

    void acceptLoop();
    void reapFinishedConnections();
    void serve (Connection& connection);
    // Both return true when the connection may carry the next request.
    bool answer (Connection& connection, const RecordedRequest& request);
    bool sendReply (Connection& connection, const RecordedRequest& request, const Reply& reply);

    bool waitFor (int socket, short events) const;
    bool sendAll (int socket, const char* data, std::size_t size) const;
    bool sleepUnlessStopping (std::chrono::milliseconds duration) const;
};

} // namespace oqfake
