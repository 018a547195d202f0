/*
 * Searches by pointer and length, so zero bytes in the data do not end the search.
 */
#include "signin/FindBytes.h"

#include <algorithm>

namespace oq
{

const char* findBytes (const char* haystack, std::size_t haystackSize,
                       const char* needle, std::size_t needleSize)
{
    if (needleSize == 0)
        return haystack;

    const auto* end = haystack + haystackSize;
    const auto* found = std::search (haystack, end, needle, needle + needleSize);

    // std::search returns the end when nothing matches.
    return found != end ? found : nullptr;
}

} // namespace oq
