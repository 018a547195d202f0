#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

namespace oq
{

/** The host's parameter notices on their way to the message thread: up to 256 names of
    up to 127 bytes each, and a flag that says a drain is due.

    Any number of threads push at once without a lock or an allocation; one thread (the
    message thread) drains. A name is a record of whole 16-byte units: a ready byte, a
    length byte and the text, so that short names share cache lines and a burst of
    notices costs the host thread few of the line transfers that handing them to another
    thread takes. One compare-and-swap of a word that counts both names and units claims
    a record and is the writer's only read-modify-write; its ready byte publishes it; the
    reader hands its units back by advancing the read word.

    The push that makes a drain due, and only that one, calls the ring's signal, so that
    the reader can sleep until there is something to take.

    Once closed, the ring refuses every push. A writer touches the ring only between its
    claim and its publication, so whoever owns the ring may free it once, after the close,
    no claimed record is left unpublished.
*/
class ParameterNameRing
{
public:
    static constexpr uint32_t nameCount = 256;
    static constexpr size_t textBytes = 128;

    enum class Push
    {
        added,
        full,
        closed
    };

    /** signal is called on the pushing thread, lock-free, when a drain becomes due. */
    explicit ParameterNameRing (std::function<void()> signal = {}) : drainSignal (std::move (signal)) {}

    /** Copies name (cut to at most 127 bytes, at a UTF-8 character boundary) into the
        ring and marks a drain due before publishing it. Any thread; lock-free. */
    Push push (const char* name) noexcept;

    /** Marks a drain due without a name. Any thread. */
    void markDrainDue() noexcept
    {
        // Read first, so that a burst writes the flag once; the exchange then tells the
        // one push that made it due. Ordered after the claim, against the reader's take
        // and its read of the write word, so that one of them sees the other.
        if (! drainDue.load (std::memory_order_seq_cst) && ! drainDue.exchange (true, std::memory_order_seq_cst) && drainSignal)
            drainSignal();
    }

    /** Whether a drain is due. Any thread. */
    bool isDrainDue() const noexcept { return drainDue.load (std::memory_order_acquire); }

    /** Whether a drain was due, clearing the mark: marks made before a take count as
        one. The reader's thread. */
    bool takeDrainDue() noexcept { return drainDue.exchange (false, std::memory_order_seq_cst); }

    /** Calls take (const char* name) for each name published when the drain began, in
        order: at most one ring's worth, however fast writers push. Names pushed since
        made their own drain due. A record whose writer is still copying ends the drain
        and marks the next one due, without the signal. The single reader's thread only. */
    template <typename Take>
    void drain (Take&& take)
    {
        auto r = readWord.load (std::memory_order_relaxed);
        const auto end = withoutClosedBit (writeWord.load (std::memory_order_seq_cst));

        while (r != end)
        {
            const auto start = unitsOf (r) * unitBytes;

            if (readyByte (start).load (std::memory_order_acquire) == 0)
            {
                drainDue.store (true, std::memory_order_release);
                break;
            }

            const auto length = lengthAt (start);
            char text[textBytes];
            copyOut (text, start + headerBytes, length);
            text[length] = 0;

            const auto units = unitsFor (length);
            clearUnits (unitsOf (r), units);
            r = advanced (r, units);
            readWord.store (r, std::memory_order_release);
            take (static_cast<const char*> (text));
        }
    }

    /** From now on every push is refused. Any thread. */
    void close() noexcept { writeWord.fetch_or (closedBit); }

    /** After close: whether a writer still has a claimed record that it has not
        published. Any thread. */
    bool hasUnpublishedClaims() const noexcept;

private:
    static constexpr size_t unitBytes = 16;
    static constexpr size_t headerBytes = 2;
    static constexpr uint32_t unitCount = 4096;
    static constexpr size_t ringBytes = unitCount * unitBytes;

    static_assert ((unitCount & (unitCount - 1)) == 0, "unit positions wrap with the 32-bit unit count");
    static_assert (nameCount * ((headerBytes + textBytes - 1 + unitBytes - 1) / unitBytes) <= unitCount,
                   "256 names of any length fit, so only the name count can fill the ring");

    // A word holds the units counted so far (low 32 bits) and the names (the next 31);
    // both wrap, and only the names' difference and the units modulo unitCount are used.
    // The write word's top bit says the ring is closed.
    static constexpr uint64_t closedBit = uint64_t (1) << 63;
    static constexpr uint32_t nameMask = 0x7fffffffu;

    static uint64_t withoutClosedBit (uint64_t word) noexcept { return word & ~closedBit; }
    static uint32_t namesOf (uint64_t word) noexcept { return (uint32_t) (word >> 32) & nameMask; }
    static uint32_t unitsOf (uint64_t word) noexcept { return (uint32_t) word % unitCount; }

    static uint64_t advanced (uint64_t word, uint32_t units) noexcept
    {
        return ((uint64_t) ((namesOf (word) + 1) & nameMask) << 32) | (uint32_t) ((uint32_t) word + units);
    }

    static uint32_t unitsFor (size_t length) noexcept
    {
        return (uint32_t) ((headerBytes + length + unitBytes - 1) / unitBytes);
    }

    std::atomic<uint8_t>& readyByte (size_t offset) noexcept
    {
        return *reinterpret_cast<std::atomic<uint8_t>*> (bytes + offset);
    }

    const std::atomic<uint8_t>& readyByte (size_t offset) const noexcept
    {
        return *reinterpret_cast<const std::atomic<uint8_t>*> (bytes + offset);
    }

    // A record's ready and length bytes open its first unit; only its text may run past
    // the ring's end and go on at its start.
    size_t lengthAt (size_t start) const noexcept { return bytes[start + 1]; }

    // The length of name, or of its longest prefix below textBytes that ends before a
    // UTF-8 character starts.
    static size_t cutLength (const char* name) noexcept;

    // Names are short: two moves of a fixed size that overlap in the middle cost less
    // than a general copy's start, and read no byte past length.
    static void copyShort (unsigned char* target, const char* source, size_t length) noexcept;

    void copyIn (size_t offset, const char* text, size_t length) noexcept;
    void copyOut (char* text, size_t offset, size_t length) const noexcept;

    // Every unit's first byte is zero unless it starts an unread record, so that a stale
    // text byte never reads as a ready byte.
    void clearUnits (uint32_t first, uint32_t units) noexcept;

    static_assert (sizeof (std::atomic<uint8_t>) == 1 && std::atomic<uint8_t>::is_always_lock_free,
                   "a ready byte is one lock-free byte of the ring");

    alignas (64) unsigned char bytes[ringBytes] {};
    alignas (64) std::atomic<uint64_t> readWord { 0 };
    alignas (64) std::atomic<uint64_t> writeWord { 0 };
    alignas (64) std::atomic<bool> drainDue { false };
    const std::function<void()> drainSignal;
};

//==============================================================================
// The writer's side is inline: it runs on host threads, many times in a burst.

inline size_t ParameterNameRing::cutLength (const char* name) noexcept
{
    auto length = strnlen (name, textBytes);

    if (length < textBytes)
        return length;

    length = textBytes - 1;

    while (length > 0 && (static_cast<unsigned char> (name[length]) & 0xc0) == 0x80)
        --length;

    return length;
}

inline void ParameterNameRing::copyShort (unsigned char* target, const char* source, size_t length) noexcept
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

inline void ParameterNameRing::copyIn (size_t offset, const char* text, size_t length) noexcept
{
    const auto first = std::min (length, ringBytes - offset);
    copyShort (bytes + offset, text, first);
    copyShort (bytes, text + first, length - first);
}

inline ParameterNameRing::Push ParameterNameRing::push (const char* name) noexcept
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
    while (! writeWord.compare_exchange_weak (w, advanced (w, units), std::memory_order_seq_cst, std::memory_order_relaxed));

    const auto start = unitsOf (w) * unitBytes;
    bytes[start + 1] = (unsigned char) length;
    copyIn (start + headerBytes, name, length);

    markDrainDue();
    readyByte (start).store (1, std::memory_order_release);
    return Push::added;
}

} // namespace oq
