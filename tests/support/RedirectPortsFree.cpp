// Linked into the test programs that bind the sign-in's redirect ports. Those tests never
// run beside each other, but another program on the machine may hold one of the ports;
// the tests then say so and skip instead of failing for what is not a fault.

#include "signin/LoopbackPort.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
class RedirectPortsFree : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (auto port = oq::firstLoopbackPort; port <= oq::lastLoopbackPort; ++port)
        {
            juce::StreamingSocket probe;

            if (! probe.createListener (port, "127.0.0.1"))
            {
                // This gtest reports tests skipped by their environment as passed: the
                // line in its own format lets CTest count them as skipped.
                std::cout << "[  SKIPPED ] redirect port " << port << " is held by another program" << std::endl;
                GTEST_SKIP();
            }
        }
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new RedirectPortsFree);
} // namespace
