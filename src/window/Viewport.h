#pragma once

#include "window/GrowingTreeAnimation.h"

namespace oq
{

/** The scrolling container of the conversation and the history: a panel with a vertical
    gradient (viewportTopColourId to viewportBottomColourId) behind the content, fades
    of the content towards the top and bottom edges, and the thinking tree behind the
    content while treeAnimation runs. The owner sets the viewed component and the
    scroll bars. Message thread.
*/
class Viewport : public juce::Viewport
{
public:
    Viewport();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** An invisible child covering the viewport; the viewport draws it. */
    GrowingTreeAnimation treeAnimation;

private:
    juce::ColourGradient backgroundGradient;
    juce::Colour gradientTop, gradientBottom;
    bool gradientDirty = true;
};

} // namespace oq
