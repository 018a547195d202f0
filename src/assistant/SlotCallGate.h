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
                gate.state.fetch_sub (1);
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

    bool enter()
    {
        auto current = state.load();

        do
        {
            if ((current & closedBit) != 0)
                return false;
        }
        while (! state.compare_exchange_weak (current, current + 1));

        return true;
    }

    std::atomic<uint32_t> state { 0 };
};

} // namespace oq
