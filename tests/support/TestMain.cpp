#include "XErrorTolerance.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    oqtest::isolateUserFolders();
    oqhost::tolerateXErrors(); // as hosts do; tests that need Xlib's own handler say so
    testing::InitGoogleTest (&argc, argv);
    oqtest::startEachTestWithFreshSettings();
    return RUN_ALL_TESTS();
}
