/*
 * Repeats getrandom until the buffer is full; a size of 0 makes no call.
 */
#include "platform/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace oq::platform
{

void fillWithSecureRandomBytes (void* destination, std::size_t numBytes)
{
    auto* bytes = static_cast<unsigned char*> (destination);

    while (numBytes > 0)
    {
        // May return fewer bytes than asked when a signal interrupts a large request, so the loop
        // advances by what it got.
        const auto got = ::getrandom (bytes, numBytes, 0);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            throw std::runtime_error ("The system's secure random generator could not be read");
        }

        bytes += got;
        numBytes -= (std::size_t) got;
    }
}

} // namespace oq::platform
