#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** The folder "OQ" that holds the settings file and the session file: on Linux under
    $XDG_CONFIG_HOME when that is an absolute path, else under $HOME/.config. It is
    created, readable by its owner only, when missing. Any thread.
*/
juce::File getSettingsFolder();

} // namespace oq
