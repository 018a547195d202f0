#pragma once

#include <juce_core/juce_core.h>

namespace oqtest
{

/** Watches, on an X connection of its own, the sizes the X server gives to windows at
    the top of the tree, which with a window manager running is what it made of each
    configure request. Only windows made after it are seen whole. Needs an X display. */
class NativeSizeLog
{
public:
    NativeSizeLog();
    ~NativeSizeLog();

    /** The sizes window was given, in order, as "w x h", read until it has the size
        width x height or timeoutMs pass. */
    juce::StringArray sizesUntil (void* window, int width, int height, int timeoutMs = 5000);

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (NativeSizeLog)
};

} // namespace oqtest
