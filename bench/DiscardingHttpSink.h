#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace oqbench
{

/** An HTTP/1.1 receiver on 127.0.0.1 that reads each request's body and keeps none of
    it, then answers 200 and closes the connection: a large upload costs this process
    no memory of its own. One connection at a time, on its own thread. */
class DiscardingHttpSink
{
public:
    DiscardingHttpSink();
    ~DiscardingHttpSink();

    DiscardingHttpSink (const DiscardingHttpSink&) = delete;
    DiscardingHttpSink& operator= (const DiscardingHttpSink&) = delete;

    /** False when no port could be bound. */
    bool isListening() const noexcept { return listenSocket >= 0; }

    /** "http://127.0.0.1:<port>/" followed by path. */
    std::string url (const std::string& path) const;

    /** The body size of the last request answered, and how many were answered. */
    std::size_t lastBodyBytes() const noexcept { return bodyBytes.load(); }
    int requestsAnswered() const noexcept { return answered.load(); }

private:
    void run();
    void serve (int connection);

    int listenSocket = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<std::size_t> bodyBytes { 0 };
    std::atomic<int> answered { 0 };
    std::thread thread;
};

} // namespace oqbench
