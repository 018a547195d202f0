#pragma once

#include <cstddef>

namespace oq
{

/** The first occurrence of the needle in the haystack, or null. An empty needle is found
    at the start. Pure; any thread. */
const char* findBytes (const char* haystack, std::size_t haystackSize,
                       const char* needle, std::size_t needleSize);

} // namespace oq
