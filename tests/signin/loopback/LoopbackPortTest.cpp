/*
 * Checks how the sign-in picks its loopback port, using real sockets. Occupier plays another
 * program that holds a port, chooseLoopbackPort then walks the range, and canListenOn shows
 * whether a port is free afterwards. The tests bind the real port range, so they depend on nothing
 * else holding those ports, and each occupier must be gone before its port is needed again.
 */
#include "signin/LoopbackPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
/** A listening socket of another program, bound as the case needs. */
class Occupier
{
public:
    enum class Kind { loopback, anyAddress, ipv6LoopbackOnly };

    Occupier (Kind kind, int port)
    {
        const auto family = kind == Kind::ipv6LoopbackOnly ? AF_INET6 : AF_INET;
        fd = ::socket (family, SOCK_STREAM, 0);

        // Earlier tests may leave connections of the port in TIME_WAIT.
        const int reuse = 1;
        ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));

        if (kind == Kind::ipv6LoopbackOnly)
        {
            const int on = 1;
            ::setsockopt (fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof (on));
            sockaddr_in6 address {};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons ((uint16_t) port);
            address.sin6_addr = in6addr_loopback;
            bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        }
        else
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((uint16_t) port);
            address.sin_addr.s_addr = htonl (kind == Kind::loopback ? INADDR_LOOPBACK : INADDR_ANY);
            bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        }

        // Binding alone is not enough: with SO_REUSEADDR on both sides, Linux lets a second socket
        // bind the same address and port until one of them listens.
        bound = bound && ::listen (fd, 4) == 0;
    }

    ~Occupier() { ::close (fd); }

    bool bound = false;

private:
    int fd = -1;
};

// The probe closes when the function returns, so asking does not keep the port taken.
bool canListenOn (int port)
{
    juce::StreamingSocket probe;
    return probe.createListener (port, "127.0.0.1");
}

const auto neverStop = [] { return false; };

TEST (LoopbackPortTest, skipsPortsThatAnotherProgramHolds)
{
    struct Case { const char* name; Occupier::Kind kind; };

    for (const auto& c : { Case { "127.0.0.1", Occupier::Kind::loopback },
                           Case { "any address", Occupier::Kind::anyAddress },
                           Case { "[::1] only", Occupier::Kind::ipv6LoopbackOnly } })
    {
        // Lives for one round, so its destructor frees the first port before the next case binds
        // it.
        const Occupier occupier (c.kind, oq::firstLoopbackPort);

        if (! occupier.bound)
        {
            // Failing to bind is accepted for IPv6 alone, since a machine may lack it; for the
            // IPv4 kinds it fails the test.
            ASSERT_EQ (c.kind, Occupier::Kind::ipv6LoopbackOnly) << c.name;
            std::cout << "no IPv6 loopback here: the [::1] case is skipped\n";
            continue;
        }

        juce::StreamingSocket listener;
        EXPECT_EQ (oq::chooseLoopbackPort (listener, neverStop), oq::firstLoopbackPort + 1) << c.name;
    }
}

TEST (LoopbackPortTest, theChosenPortTakesConnections)
{
    juce::StreamingSocket listener;
    const auto port = oq::chooseLoopbackPort (listener, neverStop);
    ASSERT_EQ (port, oq::firstLoopbackPort);

    juce::StreamingSocket client;
    ASSERT_TRUE (client.connect ("127.0.0.1", port, 1000));
    // 1 means a connection is pending, so taking it below cannot block.
    ASSERT_EQ (listener.waitUntilReady (true, 1000), 1);
    // waitForNextConnection hands over a new socket that the caller must delete.
    const std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());
    EXPECT_NE (accepted, nullptr);
}

TEST (LoopbackPortTest, noPortWhenAllAreTakenAndNothingLeftBound)
{
    std::vector<std::unique_ptr<Occupier>> occupiers;

    for (int port = oq::firstLoopbackPort; port <= oq::lastLoopbackPort; ++port)
    {
        occupiers.push_back (std::make_unique<Occupier> (Occupier::Kind::loopback, port));
        ASSERT_TRUE (occupiers.back()->bound) << port;
    }

    juce::StreamingSocket listener;
    EXPECT_EQ (oq::chooseLoopbackPort (listener, neverStop), -1);

    // Frees the occupied ports while the listener is still alive. A port that the failed walk had
    // left bound to it would then fail the check below.
    occupiers.clear();

    for (int port = oq::firstLoopbackPort; port <= oq::lastLoopbackPort; ++port)
        EXPECT_TRUE (canListenOn (port)) << port;
}

// The stop condition is true from the start, so the walk must return -1 without having taken even
// the first port.
TEST (LoopbackPortTest, stopsBeforeTheFirstPortWhenAsked)
{
    juce::StreamingSocket listener;
    EXPECT_EQ (oq::chooseLoopbackPort (listener, [] { return true; }), -1);
    EXPECT_TRUE (canListenOn (oq::firstLoopbackPort));
}

TEST (LoopbackPortTest, twoWalksAtOnceTakeDifferentPorts)
{
    juce::StreamingSocket first, second;
    int firstPort = 0, secondPort = 0;

    std::thread other ([&] { secondPort = oq::chooseLoopbackPort (second, neverStop); });
    firstPort = oq::chooseLoopbackPort (first, neverStop);
    other.join();

    // Both are checked for -1 first, because one failed walk beside a successful one would also
    // give two different numbers.
    EXPECT_NE (firstPort, -1);
    EXPECT_NE (secondPort, -1);
    EXPECT_NE (firstPort, secondPort);
}

} // namespace
