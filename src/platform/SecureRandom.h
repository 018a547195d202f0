#pragma once

#include <cstddef>

namespace oq::platform
{

/** Fills the buffer from the operating system's cryptographically secure random
    generator (getrandom on Linux). Throws std::runtime_error when the generator cannot
    be read; there is no weaker fallback. Any thread. */
void fillWithSecureRandomBytes (void* destination, std::size_t numBytes);

} // namespace oq::platform
