#pragma once

#include "window/AnimationClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** The product logo in logoColourId, fitted to the bounds, with a highlight in
    logoSecondaryColourId that sweeps across it during the first 5 s of every 30 s
    counted from construction. Ticks at 30 Hz for its whole life, visible or not.
    Message thread.
*/
class AnimatedLogo : public juce::Component,
                     private juce::Timer
{
public:
    explicit AnimatedLogo (MillisecondClock clock = &juce::Time::getMillisecondCounter);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The position within the 30 s cycle, 0 to 1. */
    float getPhase() const noexcept { return phase; }

    /** Whether the sweep shows now (the first sixth of the cycle). */
    bool isSweeping() const noexcept { return phase < 1.0f / 6.0f; }

    /** The logo's outline fitted to the current bounds. */
    const juce::Path& getFittedPath() const noexcept { return fittedPath; }

private:
    MillisecondClock clock;
    std::unique_ptr<juce::Drawable> logo;
    juce::Path outline;
    juce::Path fittedPath;
    bool firstTick = true;
    juce::uint32 lastTick = 0;
    float phase = 0.0f;
};

} // namespace oq
