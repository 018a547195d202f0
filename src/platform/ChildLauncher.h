#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <optional>

namespace oq::platform
{

/** Starts program (looked up in $PATH) with argument as its only argument. No shell is
    involved, so nothing in either is interpreted. The child holds standard input,
    output and error and no other descriptor of this process. The child's id, or nothing when it
    cannot be started. Children handed to reapLater that have finished meanwhile are
    reaped first. Any thread.
*/
std::optional<pid_t> launchWithoutShell (const juce::String& program, const juce::String& argument);

/** Keeps a child that is still running, so that a later launch reaps it once it has
    finished and none stays a zombie for long. Any thread. */
void reapLater (pid_t child);

} // namespace oq::platform
