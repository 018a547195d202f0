#include "service/OqApi.h"

#include <liboq.h>

#include <gtest/gtest.h>

TEST (EntryPoints, placeholder)
{
    int a = 0, b = 0;
    oq::GetOqAbiVersionRange (&a, &b);
    EXPECT_EQ (a, 2);
}
