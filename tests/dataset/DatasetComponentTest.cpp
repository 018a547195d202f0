/*
 * Checks that the wizard component shows the page of its builder's current step, keeps its pages
 * inside a margin, and stops listening when it is destroyed. The tests move the builder and never
 * tell the component, so a page change has to arrive through the builder's notification.
 */
#include "dataset/WizardPageFixture.h"

namespace oqtest
{
namespace
{

class DatasetComponentTest : public WizardPageFixture
{
protected:
    // Joins the names of all visible pages, so a test fails when two pages show at once as well as
    // when the wrong one does.
    std::string visiblePages()
    {
        std::string shown;
        const std::pair<const char*, juce::Component*> pages[] = { { "content", &wizard->getContentPage() },
                                                                   { "info", &wizard->getInfoPage() },
                                                                   { "generate", &wizard->getGeneratePage() },
                                                                   { "upload", &wizard->getUploadPage() } };

        for (const auto& [name, page] : pages)
            if (page->isVisible())
                shown += (shown.empty() ? "" : " ") + std::string (name);

        return shown;
    }
};

TEST_F (DatasetComponentTest, OnlyTheCurrentStepsPageIsVisible)
{
    makeWizard (12);

    struct Case
    {
        const char* move;
        std::function<void()> action;
        const char* shown;
    };

    // The cases run in order on one wizard, each starting where the last one ended. The move
    // without a name is refused and stays on info, which is where the next case sets the name.
    const Case cases[] = {
        { "start", [] {}, "content" },
        { "next", [this] { builder->nextStep(); }, "info" },
        { "next without a name", [this] { builder->nextStep(); }, "info" },
        { "next with a name", [this] { builder->getInfoModel().setName ("Pads"); builder->nextStep(); }, "generate" },
        { "previous", [this] { builder->previousStep(); }, "info" },
        { "cancel", [this] { builder->cancel(); }, "content" },
    };

    for (const auto& c : cases)
    {
        c.action();
        EXPECT_EQ (visiblePages(), c.shown) << c.move;
    }
}

TEST_F (DatasetComponentTest, PagesAreInsetAndTheBackgroundIsTheDatasetColour)
{
    makeWizard (12);

    // Every page gets the same bounds, hidden or not: 600 by 480 less 16 on each side is 568 by
    // 448.
    for (auto* page : { static_cast<juce::Component*> (&wizard->getContentPage()),
                        static_cast<juce::Component*> (&wizard->getInfoPage()),
                        static_cast<juce::Component*> (&wizard->getGeneratePage()),
                        static_cast<juce::Component*> (&wizard->getUploadPage()) })
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (16, 16, 568, 448));

    // Taking 32 off 20 by 30 would give a negative size, so the page must stop at zero.
    wizard->setSize (20, 30);
    EXPECT_EQ (wizard->getContentPage().getBounds(), juce::Rectangle<int> (16, 16, 0, 0));
    wizard->setSize (600, 480);

    const auto image = snapshot (*wizard);
    // Both sampled points lie in the 16-pixel margin, where no page covers the background.
    EXPECT_EQ (image.getPixelAt (2, 2), lookAndFeel.findColour (oq::OqLookAndFeel::datasetBackgroundColourId));
    EXPECT_EQ (image.getPixelAt (597, 477), oq::Palette::background);
}

TEST_F (DatasetComponentTest, ADestroyedComponentNoLongerListens)
{
    makeWizard (12);
    // The builder lives on and announces steps, a finished run and a cancel. If the component had
    // stayed registered, these would call into a destroyed object.
    wizard.reset();

    builder->nextStep();
    builder->getInfoModel().setName ("Pads");
    builder->nextStep();
    EXPECT_TRUE (pumpUntil ([this] { return ! builder->getGenerateModel().isRunning(); }));
    builder->cancel();
    EXPECT_EQ (builder->getStep(), 0);
}

} // namespace
} // namespace oqtest
