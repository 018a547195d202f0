/*
 * Runs the wizard's generate step against a scripted host and reads back what its page shows:
 * title, visible buttons and log labels. A test builds a wizard, may hook one preset's load or
 * swap settingsOf to spoil one preset, and then waits for the run to end. The hooks act in the
 * middle of a run, which is how its running state, a stop and an exit are reached.
 */
#include "dataset/WizardPageFixture.h"


namespace oqtest
{
namespace
{

class DatasetGeneratePageTest : public WizardPageFixture
{
protected:
    oq::DatasetGeneratePage& page() { return wizard->getGeneratePage(); }
    oq::DatasetGenerateModel& model() { return builder->getGenerateModel(); }

    /** The texts of the log labels, one a line. */
    std::string logTexts()
    {
        std::string texts;

        for (const auto& label : page().getLogLabels())
            texts += label->getText().toStdString() + "\n";

        return texts;
    }

    // Visible buttons in the order asked for, separated by spaces, so "BACK UPLOAD" also proves
    // that STOP is hidden.
    std::string visible() { return visibleButtons (page(), { "STOP", "BACK", "UPLOAD" }); }

    /** Runs hook inside the host's load of the preset with that id. */
    void whenLoading (const std::string& id, std::function<void()> hook)
    {
        // The id comes from the newest recorded call, so the host has to record a load before it
        // runs this callback.
        client.onCall ("loadPreset", [this, id, hook]
        {
            if (client.callsOf ("loadPreset").back().text == id)
                hook();
        });
    }

    /** A run that ended early: its last line in the failure colour, UPLOAD disabled. */
    void expectEndedRun (const juce::String& title, const std::string& log)
    {
        EXPECT_EQ (titleOf (page()), title);
        EXPECT_EQ (logTexts(), log);
        EXPECT_EQ (page().getLogLabels().back()->findColour (juce::Label::textColourId), oq::Palette::negative);
        EXPECT_EQ (visible(), "BACK UPLOAD");
        EXPECT_FALSE (buttonOf (page(), "UPLOAD").isEnabled());
    }

    // Expected log of presets 1 to count. generatedLines (2) is 18 characters long, so cutting
    // that many off a longer result leaves it starting at Preset 3.
    static std::string generatedLines (int count)
    {
        std::string lines;

        for (int i = 1; i <= count; ++i)
            lines += "Preset " + std::to_string (i) + "\n";

        return lines;
    }
};

TEST_F (DatasetGeneratePageTest, ACompleteRunShowsEveryPresetAndTheClosingLine)
{
    makeWizard (12);
    wizard->setSize (600, 300); // too low for the whole log: the view follows its end
    juce::String titleDuringRun, buttonsDuringRun;
    // While p06 is loading five presets are done, hence "5 out of 12": the title counts finished
    // presets, not the one in progress.
    whenLoading ("p06", [&]
    {
        titleDuringRun = titleOf (page());
        buttonsDuringRun = visible();
    });

    ASSERT_TRUE (generateAll());

    EXPECT_EQ (titleDuringRun, "[3/4]: Generate examples (5 out of 12)");
    EXPECT_EQ (buttonsDuringRun, "STOP UPLOAD");
    EXPECT_EQ (titleOf (page()), "[3/4]: Generate examples ");
    EXPECT_EQ (visible(), "BACK UPLOAD");
    EXPECT_TRUE (buttonOf (page(), "UPLOAD").isEnabled());
    EXPECT_EQ (logTexts(), generatedLines (12) + "ALL EXAMPLES GENERATED SUCCESSFULLY\n");

    const auto& labels = page().getLogLabels();
    auto& viewport = page().getViewport();
    auto* list = viewport.getViewedComponent();
    ASSERT_NE (list, nullptr);
    const auto listWidth = list->getWidth();
    EXPECT_EQ (listWidth, viewport.getWidth());

    // Rows are 20 high with a gap of 2, so row i starts at 22 * i. The 12 presets and the closing
    // line make 13 rows with no gap after the last: 22 * 13 - 2 = 284.
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ (labels[i]->getBounds(), juce::Rectangle<int> (0, 22 * (int) i, listWidth, 20)) << i;

    EXPECT_EQ (list->getHeight(), 22 * 13 - 2);
    // Needs a tolerance because JUCE stores a component's alpha in eight bits, which cannot hold
    // 0.7 exactly.
    EXPECT_NEAR (labels.front()->getAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (labels.back()->getAlpha(), 1.0f);
    EXPECT_EQ (labels.back()->findColour (juce::Label::textColourId), oq::Palette::text);
    ASSERT_GT (list->getHeight(), viewport.getMaximumVisibleHeight());
    EXPECT_EQ (viewport.getViewPositionY(), list->getHeight() - viewport.getMaximumVisibleHeight()) << "scrolled to the end";

    saveShot ("dataset-generate-page");
}

TEST_F (DatasetGeneratePageTest, StopEndsTheRunWithCancelled)
{
    makeWizard (12);
    // triggerClick posts the click instead of running it here, so the load of p03 goes on and
    // preset 3 still gets its line. The title therefore says 3, and three presets precede
    // CANCELLED.
    whenLoading ("p03", [this] { buttonOf (page(), "STOP").triggerClick(); });

    ASSERT_TRUE (generateAll());

    expectEndedRun ("[3/4]: Generate examples (3 out of 12)", generatedLines (3) + "CANCELLED\n");
    saveShot ("dataset-generate-page-cancelled");
}

TEST_F (DatasetGeneratePageTest, SettingsThatAreNoObjectEndTheRunWithAFailedLine)
{
    makeWizard (12);
    // The settings of p04 are valid JSON, but an array where an object is needed. Presets 5 to 12
    // get no line, and the title loses its count, unlike after a stop.
    settingsOf = [] (const std::string& id) { return std::optional<std::string> (id == "p04" ? "[1, 2]" : "{}"); };

    ASSERT_TRUE (generateAll());

    expectEndedRun ("[3/4]: Generate examples ", generatedLines (3) + "Preset 4 FAILED!\n");
    saveShot ("dataset-generate-page-failed");
}

TEST_F (DatasetGeneratePageTest, ANewRunNeverShowsTheLinesOfTheRunBefore)
{
    makeWizard (12);
    settingsOf = [] (const std::string& id) { return std::optional<std::string> (id == "p01" ? "not json" : "{}"); };

    ASSERT_TRUE (generateAll());
    ASSERT_EQ (logTexts(), "Preset 1 FAILED!\n");

    // The user goes back and forward again; this time the first preset works.
    settingsOf = [] (const std::string&) { return std::optional<std::string> ("{}"); };
    ASSERT_TRUE (click (buttonOf (page(), "BACK")));
    ASSERT_EQ (builder->getStep(), 1);
    builder->nextStep();
    ASSERT_TRUE (pumpUntil ([this] { return ! model().isRunning(); }));

    EXPECT_EQ (logTexts(), generatedLines (12) + "ALL EXAMPLES GENERATED SUCCESSFULLY\n");
    // The first row was a failure line in the run before, so its colour must have been renewed
    // along with its text.
    EXPECT_EQ (page().getLogLabels().front()->findColour (juce::Label::textColourId), oq::Palette::text);
}

TEST_F (DatasetGeneratePageTest, ARunAfterAnExitDuringARunStartsWithItsOwnLines)
{
    makeWizard (12);
    auto exited = std::make_shared<bool> (false);
    whenLoading ("p03", [this, exited]
    {
        // The exit is posted so that cancel runs from the message loop and not inside the host's
        // load. The flag limits it to the first run; the second loads p03 as well and would be
        // cancelled too.
        if (! *exited)
            juce::MessageManager::callAsync ([this, exited] { builder->cancel(); *exited = true; });
    });

    goToInfoStep();
    builder->nextStep();
    ASSERT_TRUE (pumpUntil ([&] { return *exited && ! server->isGeneratingDataset(); }));
    // The interrupted run's late step may have written its closing line into the emptied log.

    ASSERT_TRUE (generateAll());
    EXPECT_EQ (logTexts(), generatedLines (12) + "ALL EXAMPLES GENERATED SUCCESSFULLY\n");
}

TEST_F (DatasetGeneratePageTest, SkippedPresetsShowAsFailureLinesAtTheStartOfTheLog)
{
    struct Case
    {
        const char* what;
        std::string presetList;
        std::string log;
        bool canUpload;
    };

    // The first case cuts the closing bracket off a list of 11 presets and appends two entries. Of
    // these 13, the two with id p02 and the one without id are skipped, which leaves 10: Preset 1
    // and Presets 3 to 11. The second case has plain strings as entries, with neither name nor id.
    const std::vector<Case> cases {
        { "a twin and a preset without id",
          wizardPresetList (11).substr (0, wizardPresetList (11).size() - 1)
              + R"(, {"id": "p02", "name": "Preset 2 copy"}, {"name": "Loose"}])",
          "Loose SKIPPED: NO ID\n"
          "Preset 2 SKIPPED: ID OF MORE THAN ONE PRESET\n"
          "Preset 2 copy SKIPPED: ID OF MORE THAN ONE PRESET\n"
              + generatedLines (1) + generatedLines (11).substr (generatedLines (2).size())
              + "ALL EXAMPLES GENERATED SUCCESSFULLY\n",
          true },
        { "no preset with an id",
          R"(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"])",
          [] { std::string lines; for (int i = 0; i < 10; ++i) lines += "UNNAMED PRESET SKIPPED: NO ID\n"; return lines; }()
              + "NO EXAMPLES GENERATED\n",
          false },
    };

    for (const auto& c : cases)
    {
        makeWizardWithList (c.presetList);
        builder->getContentModel().sortBy (1); // by name: twins are equal by id, and the sort is not stable
        ASSERT_TRUE (generateAll()) << c.what;

        EXPECT_EQ (titleOf (page()), "[3/4]: Generate examples ") << c.what;
        EXPECT_EQ (logTexts(), c.log) << c.what;
        EXPECT_EQ (visible(), "BACK UPLOAD") << c.what;
        EXPECT_EQ (buttonOf (page(), "UPLOAD").isEnabled(), c.canUpload) << c.what;

        for (const auto& label : page().getLogLabels())
        {
            if (label->getText().contains ("SKIPPED") || label->getText().startsWith ("NO EXAMPLES"))
            {
                EXPECT_EQ (label->findColour (juce::Label::textColourId), oq::Palette::negative) << c.what << ": " << label->getText();
            }
        }

        if (c.canUpload)
            saveShot ("dataset-generate-page-skipped");

        // The wizard goes before the server whose models its pages show; the next case builds both
        // anew.
        wizard.reset();
        releaseServer();
    }
}

TEST_F (DatasetGeneratePageTest, BackAndUploadMoveTheWizard)
{
    makeWizard (12);
    ASSERT_TRUE (generateAll());

    ASSERT_TRUE (click (buttonOf (page(), "UPLOAD")));
    EXPECT_EQ (builder->getStep(), 3);

    builder->previousStep();
    ASSERT_TRUE (click (buttonOf (page(), "BACK")));
    EXPECT_EQ (builder->getStep(), 1);
}

} // namespace
} // namespace oqtest
