/*
 * Finds a local port for the browser's redirect by putting each candidate through a chain of
 * checks, the last of which sends bytes to the port and expects them back out of the new listener.
 * The caller's own socket serves as that listener, so a success hands it back bound, and a failure
 * closes it before the next candidate is tried.
 */
#include "signin/LoopbackPort.h"

#include "platform/LoopbackSockets.h"

#include <memory>

namespace oq
{
namespace
{
    constexpr int connectTimeoutMs = 1000;
    constexpr int pendingConnectionTimeoutMs = 1000;
    constexpr int ipv6ConnectTimeoutMs = 1000;
    // Together with the step time-out this bounds the wait for the probe: 20 steps of 50 ms are
    // about one second.
    constexpr int readSteps = 20;
    constexpr int readStepTimeoutMs = 50;
    constexpr int readChunkSize = 128;

    juce::MemoryBlock readProbe (juce::StreamingSocket& connection, std::size_t expectedSize)
    {
        juce::MemoryBlock received;
        char chunk[readChunkSize];

        for (int step = 0; step < readSteps && received.getSize() < expectedSize; ++step)
        {
            const auto ready = connection.waitUntilReady (true, readStepTimeoutMs);

            if (ready < 0)
                break;

            // A time-out only uses up a step: the probe may arrive late or in pieces.
            if (ready == 0)
                continue;

            const auto got = connection.read (chunk, readChunkSize, false);

            if (got <= 0)
                break;

            received.append (chunk, (std::size_t) got);
        }

        return received;
    }

    // Sends a fresh probe line through the listener and checks that it arrives unchanged.
    bool passesSelfTest (juce::StreamingSocket& listener, int port)
    {
        const auto probe = "OQ-PROBE " + juce::Uuid().toString() + "\r\n";
        const auto probeSize = (std::size_t) probe.getNumBytesAsUTF8();

        juce::StreamingSocket client;

        if (! client.connect ("127.0.0.1", port, connectTimeoutMs))
            return false;

        // The probe is sent before the connection is accepted. The system queues both, so one
        // thread can play client and server in turn.
        if (platform::sendWithoutSignal (client, probe.toRawUTF8(), (int) probeSize) < 1)
            return false;

        // waitForNextConnection blocks without a limit, so it is called only once a connection is
        // known to be pending.
        if (listener.waitUntilReady (true, pendingConnectionTimeoutMs) != 1)
            return false;

        const std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());

        if (accepted == nullptr)
            return false;

        const auto received = readProbe (*accepted, probeSize);
        // If another program's connection was accepted first, its bytes differ from the fresh UUID
        // and the port fails.
        return received.toString() == probe;
    }

    bool isUsable (juce::StreamingSocket& listenSocket, int port)
    {
        if (! platform::canBindToAnyAddress (port))
            return false;

        listenSocket.close();

        if (! listenSocket.createListener (port, "127.0.0.1"))
            return false;

        platform::setCloseOnExec (listenSocket);

        if (platform::probeIpv6Loopback (port, ipv6ConnectTimeoutMs) == platform::Ipv6LoopbackAnswer::answered)
            return false;

        return passesSelfTest (listenSocket, port);
    }
} // namespace

int chooseLoopbackPort (juce::StreamingSocket& listenSocket, const std::function<bool()>& shouldStop)
{
    for (int port = firstLoopbackPort; port <= lastLoopbackPort; ++port)
    {
        if (shouldStop())
            break;

        if (isUsable (listenSocket, port))
            return port;

        // A port can fail after the listener was opened on it, so the socket is closed here in
        // either case.
        listenSocket.close();
    }

    listenSocket.close();
    return -1;
}

} // namespace oq
