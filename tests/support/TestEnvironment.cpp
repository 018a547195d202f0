#include "support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>

namespace oqtest
{
namespace
{
    std::string home;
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

const std::string& temporaryHome()
{
    return home;
}

} // namespace oqtest
