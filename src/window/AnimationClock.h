#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** A 32-bit millisecond counter that wraps after about 49.7 days; JUCE's
    Time::getMillisecondCounter unless a test gives another. */
using MillisecondClock = juce::uint32 (*)();

/** The milliseconds from earlier to now, also across the counter's wrap-around. */
inline juce::uint32 millisecondsBetween (juce::uint32 earlier, juce::uint32 now) noexcept
{
    return now - earlier;
}

} // namespace oq
