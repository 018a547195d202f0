#pragma once

#include "window/AssistantButton.h"

namespace oq
{

/** A tri-state box drawn as a dot: empty (0), full (1) or partial (2). Its own
    iconColourId is opaque black, so an empty box shows no dot unless a caller sets
    another colour. Message thread.
*/
class SelectorButton : public AssistantButton
{
public:
    SelectorButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Shows state 0 (empty), 1 (full) or 2 (partial); repaints when it changes. */
    void setState (int newState);

    int getState() const noexcept { return state; }

private:
    int state = 0;
};

} // namespace oq
