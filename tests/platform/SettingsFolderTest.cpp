/*
 * Checks where the settings folder lands and who may open it. Each case changes XDG_CONFIG_HOME in
 * the process environment, then asks for the folder and compares its path with one below the
 * temporary home. The variable has to be set before the call, since the call is what reads it.
 */
#include "platform/SettingsFolder.h"

#include "support/FilePermissions.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    using oqtest::permissionsOf;

    struct FolderCase
    {
        const char* name;
        const char* xdgConfigHome; // nullptr: unset
        const char* expectedUnderHome;
    };

    class SettingsFolderTest : public testing::TestWithParam<FolderCase>
    {
    };
} // namespace

TEST_P (SettingsFolderTest, followsXdgConfigHomeAndIsPrivate)
{
    const auto& home = oqtest::temporaryHome();
    const auto& param = GetParam();

    // An absolute value is used as given, so "$HOME/xdg" leads to xdg/OQ. Unset, empty and
    // relative values must each fall back to .config/OQ.
    if (param.xdgConfigHome == nullptr)
        ::unsetenv ("XDG_CONFIG_HOME");
    else
        ::setenv ("XDG_CONFIG_HOME", juce::String (param.xdgConfigHome).replace ("$HOME", home).toRawUTF8(), 1);

    const auto folder = oq::getSettingsFolder();

    EXPECT_EQ (folder.getFullPathName(), juce::String (home) + param.expectedUnderHome);
    EXPECT_TRUE (folder.isDirectory());
    // Octal 0700 gives the owner full access and everyone else none.
    EXPECT_EQ (permissionsOf (folder), 0700);
}

INSTANTIATE_TEST_SUITE_P (Locations, SettingsFolderTest,
                          testing::Values (FolderCase { "absoluteXdg", "$HOME/xdg", "/xdg/OQ" },
                                           FolderCase { "unsetXdg", nullptr, "/.config/OQ" },
                                           FolderCase { "emptyXdg", "", "/.config/OQ" },
                                           FolderCase { "relativeXdg", "relative/path", "/.config/OQ" }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
