#pragma once

namespace oqtest
{

/** A loopback TCP port that takes connections into its backlog and never answers:
    a request to it stays connecting until it is cancelled or times out. */
class HangingListener
{
public:
    HangingListener();
    ~HangingListener();

    HangingListener (const HangingListener&) = delete;
    HangingListener& operator= (const HangingListener&) = delete;

    int port() const { return boundPort; }

private:
    int socketFd = -1;
    int boundPort = 0;
};

} // namespace oqtest
