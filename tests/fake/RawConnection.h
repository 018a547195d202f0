#pragma once

#include <chrono>
#include <string>

namespace oqfake::test
{

/** A plain TCP connection to 127.0.0.1, for requests that curl would not send as written. */
class RawConnection
{
public:
    explicit RawConnection (int port);
    ~RawConnection();

    RawConnection (const RawConnection&) = delete;
    RawConnection& operator= (const RawConnection&) = delete;

    bool isConnected() const noexcept { return socket >= 0; }
    bool send (const std::string& bytes);

    /** Tells the peer nothing more will be sent (half-close); reading goes on. */
    bool finishSending();

    /** Reads until `marker` has arrived (true) or the deadline or the end of the stream came first. */
    bool readUntil (const std::string& marker, std::chrono::milliseconds timeout);

    /** Reads until the peer closes (true) or the deadline passes. */
    bool readUntilClosed (std::chrono::milliseconds timeout);

    const std::string& received() const noexcept { return receivedBytes; }

private:
    int socket = -1;
    bool peerClosed = false;
    std::string receivedBytes;

    bool readSome (std::chrono::steady_clock::time_point deadline);
};

} // namespace oqfake::test
