#include "assistant/ParameterNameRing.h"

#include <algorithm>

namespace oq
{
namespace
{
    constexpr auto textBytes = ParameterNameRing::textBytes;

    // The length of name, or of its longest prefix below textBytes that ends before a
    // UTF-8 character starts.
    size_t cutLength (const char* name) noexcept
    {
        auto length = strnlen (name, textBytes);

        if (length < textBytes)
            return length;

        length = textBytes - 1;

        while (length > 0 && (static_cast<unsigned char> (name[length]) & 0xc0) == 0x80)
            --length;

        return length;
    }

    // Names are short: two moves of a fixed size that overlap in the middle cost less
    // than a general copy's start, and read no byte past length.
    void copyShort (unsigned char* target, const char* source, size_t length) noexcept
    {
        const auto overlapping = [&] (auto word)
        {
            constexpr auto size = sizeof (word);
            std::memcpy (&word, source, size);
            std::memcpy (target, &word, size);
            std::memcpy (&word, source + length - size, size);
            std::memcpy (target + length - size, &word, size);
        };

        if (length >= 16)
        {
            for (size_t i = 0; i + 16 < length; i += 16)
                std::memcpy (target + i, source + i, 16);

            std::memcpy (target + length - 16, source + length - 16, 16);
        }
        else if (length >= 8)
            overlapping (uint64_t {});
        else if (length >= 4)
            overlapping (uint32_t {});
        else
            for (size_t i = 0; i < length; ++i)
                target[i] = (unsigned char) source[i];
    }
} // namespace

ParameterNameRing::Push ParameterNameRing::push (const char* name) noexcept
{
    const auto length = cutLength (name);
    const auto units = unitsFor (length);
    auto w = writeWord.load (std::memory_order_relaxed);

    do
    {
        if ((w & closedBit) != 0)
            return Push::closed;

        if (((namesOf (w) - namesOf (readWord.load (std::memory_order_acquire))) & nameMask) >= nameCount)
            return Push::full;
    }
    while (! writeWord.compare_exchange_weak (w, advanced (w, units), std::memory_order_relaxed));

    const auto start = unitsOf (w) * unitBytes;
    bytes[(start + 1) % ringBytes] = (unsigned char) length;

    const auto offset = (start + headerBytes) % ringBytes;
    const auto first = std::min (length, ringBytes - offset);
    copyShort (bytes + offset, name, first);
    copyShort (bytes, name + first, length - first);

    markDrainDue();
    readyByte (start).store (1, std::memory_order_release);
    return Push::added;
}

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
    offset %= ringBytes;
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
