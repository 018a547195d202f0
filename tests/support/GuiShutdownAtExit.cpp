#include "support/Pump.h"

#include <gtest/gtest.h>

namespace
{

/** A test that released its last handle leaves the GUI shutdown queued; this runs it after
    the last test, so that JUCE's threads are gone before static destruction starts. */
struct GuiShutdownAtExit : testing::Environment
{
    void TearDown() override
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            oqtest::pumpUntilGuiShutDown (5000);
    }
};

[[maybe_unused]] const auto* const registered = testing::AddGlobalTestEnvironment (new GuiShutdownAtExit);

} // namespace
