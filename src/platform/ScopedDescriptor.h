#pragma once

#include <unistd.h>

namespace oq::platform
{

/** Closes a file or socket descriptor when it goes out of scope; -1 holds none. */
struct ScopedDescriptor
{
    explicit ScopedDescriptor (int descriptor) : fd (descriptor) {}
    ~ScopedDescriptor() { if (fd >= 0) ::close (fd); }

    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;

    const int fd;
};

} // namespace oq::platform
