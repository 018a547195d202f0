#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** A button that draws itself and repaints on every mouse enter, exit, press and
    release. Message thread, as every component. */
class AssistantButton : public juce::Button
{
public:
    explicit AssistantButton (const juce::String& name);
};

/** The send button: a filled arrow, inset by the given pixels on every side. */
class PostButton : public AssistantButton
{
public:
    explicit PostButton (int inset);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int inset;
};

/** The close button: a cross stroked 2 px, inset by the given pixels on every side. */
class ExitButton : public AssistantButton
{
public:
    explicit ExitButton (int inset);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int inset;
};

/** The copy button: two sheets stroked 1 px, inset by the given pixels on every side. */
class CopyButton : public AssistantButton
{
public:
    explicit CopyButton (int inset);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int inset;
};

} // namespace oq
