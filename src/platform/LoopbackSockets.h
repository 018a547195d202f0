#pragma once

#include <juce_core/juce_core.h>

#include <vector>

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

/** Waits at most timeoutMs until any of the sockets can be read without blocking (data,
    a pending connection, the end of the stream or an error) and tells which, in order.
    An interrupted wait reports none. */
std::vector<bool> waitUntilReadable (const std::vector<juce::StreamingSocket*>& sockets, int timeoutMs);

/** Marks the socket's descriptor close-on-exec (JUCE opens its sockets without), so
    that no program the host starts inherits it. */
void setCloseOnExec (juce::StreamingSocket& socket);

/** Sends like juce::StreamingSocket::write, but to a peer that has reset the connection
    the send fails instead of raising SIGPIPE, which would end the host. The bytes
    taken (perhaps fewer than size), or -1. */
int sendWithoutSignal (juce::StreamingSocket& socket, const void* bytes, int size);

} // namespace oq::platform
