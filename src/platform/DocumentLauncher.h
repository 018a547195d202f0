#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace oq::platform
{

/** Hands the document to the desktop's default application for its type: runs xdg-open
    with the document's full path as its only argument. No shell is involved and the
    path is never read as an address, so nothing in it is interpreted. Returns at once;
    false only when xdg-open cannot be started. Launchers that have finished are reaped
    by later calls. Any thread.
*/
bool openDocument (const juce::File& document);

/** The folder that stands in for the common programs folder of the start menu: "doc" in
    the first system data folder ($XDG_DATA_DIRS's first absolute entry, /usr/share
    without one), where installed programs keep their documents. Empty when that folder
    does not exist. Any thread.
*/
std::optional<juce::File> getCommonProgramsFolder();

} // namespace oq::platform
