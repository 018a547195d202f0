#pragma once

#include "platform/ScopedDescriptor.h"

#include <juce_core/juce_core.h>

namespace oq::platform
{

/** An exclusive lock, across processes, on a lock file of its own (created readable by its
    owner only), held while the object lives. The kernel releases it when its process
    ends, however it ends. Waits at most timeoutMs for another holder. */
class ProcessFileLock
{
public:
    ProcessFileLock (const juce::File& lockFile, int timeoutMs);
    ~ProcessFileLock();

    ProcessFileLock (const ProcessFileLock&) = delete;
    ProcessFileLock& operator= (const ProcessFileLock&) = delete;

    bool isHeld() const { return held; }

private:
    ScopedDescriptor descriptor;
    bool held = false;
};

} // namespace oq::platform
