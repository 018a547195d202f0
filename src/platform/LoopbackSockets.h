#pragma once

#include <juce_core/juce_core.h>

namespace oq::platform
{

/** The socket operations of the sign-in's loopback receiver that juce::StreamingSocket
    lacks. Any thread. */

/** True when a TCP socket can be bound to the port on the IPv4 any-address, which fails
    while another socket listens on the port on any interface. The socket is closed at
    once without ever listening, so nothing outside the machine can reach it. */
bool canBindToAnyAddress (int port);

enum class Ipv6LoopbackAnswer
{
    unavailable, // the system has no IPv6
    answered,    // something accepted a connection on [::1] at the port
    notAnswered
};

/** Connects a TCP socket to [::1] at the port, waiting at most timeoutMs, and closes it. */
Ipv6LoopbackAnswer probeIpv6Loopback (int port, int timeoutMs);

/** Shuts down the sending direction of a connected socket, so that the peer sees the
    end of the data while it can still send. */
void shutdownSending (juce::StreamingSocket& socket);

} // namespace oq::platform
