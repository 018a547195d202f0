#pragma once

#include <juce_core/juce_core.h>

namespace oq::platform
{

/** Makes the folder, readable by its owner only, and any missing parents. */
void createPrivateFolder (const juce::File& folder);

/** Replaces the file's whole content with the bytes, readable by its owner only (mode
    0600): they go to a new temporary file beside it, which is then renamed over it, so
    a reader in any process sees either the old content or the new. A missing parent
    folder is created with mode 0700. False when anything fails; the file is then left
    as it was. Any thread. */
bool replaceFilePrivately (const juce::File& file, const juce::MemoryBlock& content);

} // namespace oq::platform
