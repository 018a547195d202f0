// STOP clicked as a user clicks it, through the X server, on a display of the test's own:
// the click must reach the page between two presets of a running generation.

#include "dataset/WizardPageFixture.h"
#include "support/XTestInput.h"

#include <chrono>
#include <thread>

namespace oqtest
{
namespace
{

class GenerateStopClickTest : public WizardPageFixture
{
protected:
    oq::DatasetGeneratePage& page() { return wizard->getGeneratePage(); }
    oq::DatasetGenerateModel& model() { return builder->getGenerateModel(); }
    std::string visible() { return visibleButtons (page(), { "STOP", "BACK", "UPLOAD" }); }
};

} // namespace

TEST_F (GenerateStopClickTest, AStopClickedThroughTheXServerEndsTheRunWithinOnePreset)
{
    makeWizard (30);
    wizard->addToDesktop (0);
    wizard->setVisible (true);
    ASSERT_TRUE (pumpUntil ([this] { return wizard->isShowing(); }));
    oqtest::pumpFor (200); // the window manager has placed the window

    // The user clicks STOP while the host loads the third preset, which takes it 30 ms.
    bool clicked = false;
    client.onCall ("loadPreset", [&]
    {
        const auto id = client.callsOf ("loadPreset").back().text;
        client.setCurrentSettings (settingsOf (id));

        if (id == "p03")
            clicked = oqtest::clickOnScreen (buttonOf (page(), "STOP").getScreenBounds().getCentre());

        std::this_thread::sleep_for (std::chrono::milliseconds (30));
    });

    goToInfoStep();
    builder->nextStep();
    ASSERT_TRUE (pumpUntil ([this] { return ! model().isRunning(); }));

    ASSERT_TRUE (clicked);
    EXPECT_LE (client.callsOf ("loadPreset").size(), 4u) << "the click waited for the run";
    EXPECT_EQ (page().getLogLabels().back()->getText(), "CANCELLED");
    EXPECT_EQ (visible(), "BACK UPLOAD");
}

} // namespace oqtest
