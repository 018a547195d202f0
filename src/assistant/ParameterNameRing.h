#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace oq
{

/** The host's parameter notices on their way to the message thread: 256 slots of 128
    bytes of text and a ready byte.

    Any number of threads push at once without a lock or an allocation; one thread (the
    message thread) drains. A slot is claimed by a compare-and-swap of the write index and
    published by its ready byte; the reader hands it back by advancing the read index.
*/
class ParameterNameRing
{
public:
    static constexpr uint64_t slotCount = 256;
    static constexpr size_t textBytes = 128;

    /** Copies name (cut to at most 127 bytes, at a UTF-8 character boundary) into a free
        slot; false when the ring is full. Any thread; lock-free. */
    bool push (const char* name) noexcept;

    /** Calls take (const char* name) for each published name in order, stopping at a slot
        whose writer is still copying. The single reader's thread only. */
    template <typename Take>
    void drain (Take&& take)
    {
        auto r = readIndex.load (std::memory_order_relaxed);

        while (r != writeIndex.load (std::memory_order_acquire))
        {
            auto& slot = slots[r % slotCount];

            if (slot.ready.load (std::memory_order_acquire) == 0)
                break;

            char text[textBytes];
            std::memcpy (text, slot.text, textBytes);
            text[textBytes - 1] = 0;
            slot.ready.store (0, std::memory_order_relaxed);
            readIndex.store (++r, std::memory_order_release);
            take (static_cast<const char*> (text));
        }
    }

private:
    struct Slot
    {
        char text[textBytes];
        std::atomic<uint8_t> ready { 0 };
    };

    static_assert (sizeof (Slot) == textBytes + 1, "a slot is 128 bytes of text and a ready byte");

    Slot slots[slotCount];
    std::atomic<uint64_t> readIndex { 0 };
    std::atomic<uint64_t> writeIndex { 0 };
};

} // namespace oq
