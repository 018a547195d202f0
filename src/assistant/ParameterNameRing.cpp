#include "assistant/ParameterNameRing.h"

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

    // Names are short: whole words, then the last few bytes one by one, cost less than
    // a general copy, and read no byte of name past length.
    void copyCut (char* text, const char* name) noexcept
    {
        const auto length = cutLength (name);
        size_t i = 0;

        for (; i + 16 <= length; i += 16)
            std::memcpy (text + i, name + i, 16);

        if (i + 8 <= length)
        {
            std::memcpy (text + i, name + i, 8);
            i += 8;
        }

        for (; i < length; ++i)
            text[i] = name[i];

        text[length] = 0;
    }
} // namespace

bool ParameterNameRing::push (const char* name) noexcept
{
    auto w = writeIndex.load (std::memory_order_relaxed);

    do
    {
        if (w - readIndex.load (std::memory_order_acquire) >= slotCount)
            return false;
    }
    while (! writeIndex.compare_exchange_weak (w, w + 1, std::memory_order_relaxed));

    auto& slot = slots[w % slotCount];
    copyCut (slot.text, name);
    slot.ready.store (1, std::memory_order_release);
    return true;
}

} // namespace oq
