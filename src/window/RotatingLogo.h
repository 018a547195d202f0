#pragma once

#include "window/AnimationClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** The busy spinner: two rings in spinnerColourId that part and merge every 5 s while
    their axis turns once a second, around a centre dot. Ticks at 30 Hz only while
    visible; time spent hidden is added when it shows again. Message thread.
*/
class RotatingLogo : public juce::Component,
                     private juce::Timer
{
public:
    /** Where the rings and the dot go in a component of the given size. */
    struct Geometry
    {
        float size = 0.0f;           // the drawing's extent, s
        float strokeThickness = 0.0f;
        float ringDiameter = 0.0f;
        juce::Point<float> firstCentre, secondCentre;
        juce::Point<float> dotCentre;
        float dotDiameter = 0.0f;
    };

    static Geometry computeGeometry (float width, float height, float angle, float phase);

    explicit RotatingLogo (MillisecondClock clock = &juce::Time::getMillisecondCounter);

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void timerCallback() override;

    bool isTicking() const noexcept { return isTimerRunning(); }
    float getAngle() const noexcept { return angle; }
    float getPhase() const noexcept { return phase; }

private:
    MillisecondClock clock;
    bool firstTick = true;
    juce::uint32 lastTick = 0;
    float angle = 0.0f;
    float phase = 0.0f;
};

} // namespace oq
