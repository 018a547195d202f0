#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace oqtest
{
namespace
{
    std::string home;

    /** Empties the settings folder under the temporary home before each test, so that
        no test sees the settings or session files an earlier one in the process left. */
    class FreshSettingsFolder : public testing::EmptyTestEventListener
    {
        void OnTestStart (const testing::TestInfo&) override
        {
            std::error_code error;
            std::vector<std::filesystem::path> left;

            for (const auto& entry : std::filesystem::directory_iterator (home + "/.config/OQ", error))
                left.push_back (entry.path());

            for (const auto& path : left)
                std::filesystem::remove_all (path, error);
        }
    };
}

void isolateUserFolders()
{
    std::string pattern = "/tmp/oq-test-home-XXXXXX";

    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a temporary home folder");

    home = pattern;
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
}

void startEachTestWithFreshSettings()
{
    testing::UnitTest::GetInstance()->listeners().Append (new FreshSettingsFolder);
}

const std::string& temporaryHome()
{
    return home;
}

} // namespace oqtest
