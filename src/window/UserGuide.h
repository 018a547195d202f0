#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** The folder "OQ" of the common programs folder, or, when that folder cannot be had,
    "Microsoft/Windows/Start Menu/Programs/OQ" below the common application-data folder.
    Any thread. */
juce::File getUserGuideFolder();

/** The full path of "O.Q. User Guide.pdf" in getUserGuideFolder(). Any thread. */
juce::String getUserGuideFile();

} // namespace oq
