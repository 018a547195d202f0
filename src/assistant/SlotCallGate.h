#pragma once

#include <atomic>
#include <cstdint>

namespace oq
{

/** Counts the host's calls that are running inside a server, so that a release can wait
    for them, and refuses calls that start after the release. Once closed, the count only
    falls. Lock-free and allocation-free; any thread.
*/
class SlotCallGate
{
public:
    /** Held for the length of one slot call; false when the gate was closed. */
    class Pass
    {
    public:
        explicit Pass (SlotCallGate& g) : gate (g), admitted (gate.enter()) {}

        ~Pass()
        {
            if (admitted)
                gate.state.fetch_sub (1, std::memory_order_release);
        }

        explicit operator bool() const { return admitted; }

    private:
        SlotCallGate& gate;
        const bool admitted;
    };

    /** From now on every Pass is refused. */
    void close() { state.fetch_or (closedBit); }

    bool isClosed() const { return (state.load() & closedBit) != 0; }

    /** Slot calls that were admitted and have not yet left. */
    uint32_t running() const { return state.load() & ~closedBit; }

private:
    static constexpr uint32_t closedBit = 0x80000000u;

    // One read-modify-write on the host's hot path; a call refused after the close
    // counts for a moment and leaves again, which a waiting release simply outwaits.
    bool enter()
    {
        if ((state.fetch_add (1, std::memory_order_acquire) & closedBit) == 0)
            return true;

        state.fetch_sub (1, std::memory_order_release);
        return false;
    }

    std::atomic<uint32_t> state { 0 };
};

} // namespace oq
