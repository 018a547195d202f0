#include "platform/SettingsFolder.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace
{
    struct FolderCase
    {
        const char* name;
        const char* xdgConfigHome; // nullptr: unset
        const char* expectedUnderHome;
    };

    class SettingsFolderTest : public testing::TestWithParam<FolderCase>
    {
    };

    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 0777;
    }
} // namespace

TEST_P (SettingsFolderTest, followsXdgConfigHomeAndIsPrivate)
{
    const auto& home = oqtest::temporaryHome();
    const auto& param = GetParam();

    if (param.xdgConfigHome == nullptr)
        ::unsetenv ("XDG_CONFIG_HOME");
    else
        ::setenv ("XDG_CONFIG_HOME", juce::String (param.xdgConfigHome).replace ("$HOME", home).toRawUTF8(), 1);

    const auto folder = oq::getSettingsFolder();

    EXPECT_EQ (folder.getFullPathName(), juce::String (home) + param.expectedUnderHome);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (permissionsOf (folder), 0700u);
}

INSTANTIATE_TEST_SUITE_P (Locations, SettingsFolderTest,
                          testing::Values (FolderCase { "absoluteXdg", "$HOME/xdg", "/xdg/OQ" },
                                           FolderCase { "unsetXdg", nullptr, "/.config/OQ" },
                                           FolderCase { "emptyXdg", "", "/.config/OQ" },
                                           FolderCase { "relativeXdg", "relative/path", "/.config/OQ" }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
