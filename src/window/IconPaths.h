#pragma once

#include <juce_graphics/juce_graphics.h>

/** The drawn buttons' icons in unit coordinates, built when the library loads.
    Constant: safe to read from any thread. */
namespace oq::IconPaths
{
/** An equilateral triangle pointing right with rounded corners, filled. */
extern const juce::Path arrow;

/** Two diagonals, stroked. */
extern const juce::Path cross;

/** Two overlapping sheets, stroked. */
extern const juce::Path copy;
} // namespace oq::IconPaths
