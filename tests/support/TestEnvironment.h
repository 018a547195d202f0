#pragma once

#include <string>

namespace oqtest
{

/** Points HOME and XDG_CONFIG_HOME at a fresh temporary folder, so that no test reads
    or writes the developer's own settings. Called by main before any thread starts. */
void isolateUserFolders();

/** Before each test, empties the settings folder under the temporary home of what
    earlier tests in the process left. Called by main after gtest is initialised. */
void startEachTestWithFreshSettings();

/** The temporary home folder made by isolateUserFolders. */
const std::string& temporaryHome();

} // namespace oqtest
