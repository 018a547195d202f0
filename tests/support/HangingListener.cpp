#include "support/HangingListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace oqtest
{

HangingListener::HangingListener()
{
    socketFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    if (socketFd < 0
        || ::bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (socketFd, 64) != 0
        || ::getsockname (socketFd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("cannot open a loopback listener");

    boundPort = ntohs (address.sin_port);
}

HangingListener::~HangingListener()
{
    ::close (socketFd);
}

} // namespace oqtest
