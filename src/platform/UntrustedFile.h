#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace oq::platform
{

/** Reads a local file that anyone with access to the user's folders may have put there:
    only a regular file of at most maxBytes is read. It is opened without blocking, so a
    FIFO in its place does not hang the caller, and judged by what was opened, so a link
    to a device (/dev/zero) is not read either. The bytes, or nothing with the reason
    ("not a regular file", "larger than ... bytes", "could not be opened") in whyNot.
    Any thread. */
std::optional<juce::MemoryBlock> readUntrustedFile (const juce::File& file, std::size_t maxBytes, juce::String& whyNot);

/** Moves a file that could not be read to its name followed by ".corrupt", replacing an
    older one, so that the next reader finds none; failures are ignored. Any thread. */
void setAsideUnreadableFile (const juce::File& file);

} // namespace oq::platform
