#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    oqtest::isolateUserFolders();
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
