/*
 * Builds the guide's path purely by appending names to a folder; neither function checks that the
 * folder or the file exists, so callers must.
 */
#include "window/UserGuide.h"

#include "platform/DocumentLauncher.h"

namespace oq
{

juce::File getUserGuideFolder()
{
    if (const auto programs = platform::getCommonProgramsFolder())
        return programs->getChildFile ("OQ");

    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Microsoft/Windows/Start Menu/Programs/OQ");
}

juce::String getUserGuideFile()
{
    return getUserGuideFolder().getChildFile ("O.Q. User Guide.pdf").getFullPathName();
}

} // namespace oq
