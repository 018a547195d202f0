#include "assistant/ParameterNameRing.h"

namespace oq
{

bool ParameterNameRing::hasUnpublishedClaims() const noexcept
{
    const auto end = withoutClosedBit (writeWord.load (std::memory_order_acquire));
    auto r = readWord.load (std::memory_order_acquire);

    while (r != end)
    {
        const auto start = unitsOf (r) * unitBytes;

        // Zero also when the reader took this record out meanwhile; a second look then
        // starts from where it got to.
        if (readyByte (start).load (std::memory_order_acquire) == 0)
            return true;

        r = advanced (r, unitsFor (lengthAt (start)));
    }

    return false;
}

void ParameterNameRing::copyOut (char* text, size_t offset, size_t length) const noexcept
{
    const auto first = std::min (length, ringBytes - offset);
    std::memcpy (text, bytes + offset, first);
    std::memcpy (text + first, bytes, length - first);
}

void ParameterNameRing::clearUnits (uint32_t first, uint32_t units) noexcept
{
    for (uint32_t i = 0; i < units; ++i)
        readyByte (((first + i) % unitCount) * unitBytes).store (0, std::memory_order_relaxed);
}

} // namespace oq
