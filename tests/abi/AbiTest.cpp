/*
 * Holds one empty test, which passes whenever the program runs.
 */
#include <gtest/gtest.h>
TEST (Abi, placeholder) {}
