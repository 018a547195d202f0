#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace oqtest
{

/** A loopback TCP port that accepts connections and never answers: a request to it
    stays connecting until it is cancelled or times out. */
class HangingListener
{
public:
    HangingListener();
    ~HangingListener();

    HangingListener (const HangingListener&) = delete;
    HangingListener& operator= (const HangingListener&) = delete;

    int port() const { return boundPort; }

    /** Waits up to 10 s until count connections have arrived in all. */
    bool waitForConnections (int count) const;

private:
    void acceptConnections();

    int socketFd = -1;
    int boundPort = 0;
    std::atomic<int> connections { 0 };
    std::vector<int> acceptedFds;
    std::thread acceptor;
};

} // namespace oqtest
