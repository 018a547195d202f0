/*
 * Drives the dataset wizard's builder through its steps, numbered 0 to 3: choosing presets, naming
 * the set, generating and uploading. Tests call nextStep, previousStep or cancel and then check
 * the step number, the models, the listener events and the calls the recording host received. The
 * preset list, the run and the upload all progress on the message loop, so a test has to pump
 * before it can see their results.
 */
#include "dataset/DatasetFixture.h"

namespace
{
using namespace oqtest;
using oq::ViewMode;

class DatasetBuilderTest : public DatasetFixture
{
};

TEST_F (DatasetBuilderTest, thePresetListIsReadOnceOnTheFirstTurnAfterTheServerIsMadeAndEveryPresetStartsSelected)
{
    client.setPresetList (presetListJson (3));
    auto& builder = makeServer().getDatasetBuilder();

    // The list is requested on a later turn of the message loop, so directly after the server is
    // made the host has not been asked and the model is empty.
    EXPECT_TRUE (client.callsOf ("getPresetList").empty());
    EXPECT_TRUE (builder.getContentModel().getPresets().empty());

    ASSERT_TRUE (pumpUntil ([this] { return ! client.callsOf ("getPresetList").empty(); }));
    EXPECT_EQ (selectedIds (builder.getContentModel()), "p01 p02 p03");
    EXPECT_EQ (builder.getStep(), 0);

    // Cancelling resets the models but must reuse the list already read. Pumping afterwards gives
    // a second request the chance to show up in the count.
    builder.cancel();
    ASSERT_TRUE (pumpPosted());
    EXPECT_EQ (client.callsOf ("getPresetList").size(), 1u);
    EXPECT_EQ (oqhost::HostStrings::outstanding(), 0);
}

TEST_F (DatasetBuilderTest, aBuilderDestroyedBeforeItsFirstTurnNeverAsksForPresets)
{
    auto& s = makeServer();
    ASSERT_TRUE (pumpPosted());

    int asked = 0;
    auto builder = std::make_unique<oq::DatasetBuilder> (
        s, [] { return juce::var(); }, [&asked] { ++asked; return juce::var(); }, [] (const juce::String&) {});
    // The loop has not turned since this builder was made, so its request is still to come. Once
    // the builder is gone, that request must not reach the callback.
    builder.reset();

    ASSERT_TRUE (pumpPosted());
    EXPECT_EQ (asked, 0);
}

TEST_F (DatasetBuilderTest, nextStepLeavesEachStepOnlyWhenItsModelCanProceed)
{
    auto& builder = makeBuilder (12);
    DatasetRecorder recorder;
    builder.addListener (&recorder);
    // The second registration must have no effect, since the checks below expect a single "step"
    // for each move. The null one must not end up among the listeners that are called.
    builder.addListener (&recorder);
    builder.addListener (nullptr);

    auto& content = builder.getContentModel();

    // Deselecting 3 of 12 leaves 9, one short of the 10 that the first step needs. Selecting one
    // again below makes it exactly 10.
    for (int i = 0; i < 3; ++i)
        content.setPresetSelected (*content.getPresets()[(size_t) i], false, false);

    builder.nextStep();
    EXPECT_EQ (builder.getStep(), 0) << "9 presets selected";
    EXPECT_EQ (recorder.take(), "");

    content.setPresetSelected (*content.getPresets()[0], true, false);
    builder.nextStep();
    EXPECT_EQ (builder.getStep(), 1) << "10 presets selected";
    EXPECT_EQ (recorder.take(), "step");

    builder.nextStep();
    EXPECT_EQ (builder.getStep(), 1) << "no name";
    // A refused move must not start the run either, so no preset has been loaded.
    EXPECT_TRUE (loadedPresets().empty());

    builder.getInfoModel().setName ("Pads");
    builder.nextStep();
    EXPECT_EQ (builder.getStep(), 2);
    EXPECT_EQ (recorder.take(), "step");

    builder.nextStep();
    EXPECT_EQ (builder.getStep(), 2) << "the run is not over";

    ASSERT_TRUE (awaitRunEnd (builder.getGenerateModel()));
    builder.nextStep();
    EXPECT_EQ (builder.getStep(), 3);
    EXPECT_EQ (recorder.take(), "step");

    // Signed out: the upload has not answered yet, so the wizard cannot finish.
    ASSERT_TRUE (builder.getUploadModel().isUploading());
    builder.nextStep();
    EXPECT_EQ (builder.getStep(), 3);

    // The recorder is a local and the builder outlives it, so it has to be taken off the list
    // before the test returns.
    builder.removeListener (&recorder);
}

TEST_F (DatasetBuilderTest, theFirstPresetIsLoadedInsideTheCallThatLeavesStepOneBeforeTheStepChangeIsTold)
{
    auto& builder = makeBuilder (10);

    struct StepWatcher : oq::DatasetBuilder::Listener
    {
        std::function<void()> onStep;
        void stepChanged() override { onStep(); }
    } watcher;

    std::vector<size_t> loadsAtStepChange;
    // Notes how many presets were loaded at the moment of each step change. The expected { 0, 1 }
    // means none on entering step 1, and the first one already loaded when step 2 is announced.
    watcher.onStep = [&] { loadsAtStepChange.push_back (loadedPresets().size()); };
    builder.addListener (&watcher);

    builder.nextStep();
    builder.getInfoModel().setName ("Pads");
    builder.nextStep();

    EXPECT_EQ (loadsAtStepChange, (std::vector<size_t> { 0, 1 }));
    EXPECT_TRUE (server->isGeneratingDataset());
    builder.removeListener (&watcher);
}

TEST_F (DatasetBuilderTest, previousStepGoesBackOneStepAndKeepsWhatTheModelsHold)
{
    auto& builder = makeBuilder (10);

    builder.previousStep();
    EXPECT_EQ (builder.getStep(), 0);

    startRun (builder, "Keys");
    ASSERT_TRUE (awaitRunEnd (builder.getGenerateModel()));
    builder.nextStep();
    // Waits for the upload to get its answer. The error text is kept so that going back can be
    // shown to leave it alone.
    ASSERT_TRUE (pumpUntil ([&] { return builder.getUploadModel().canProceed(); }));
    const auto error = builder.getUploadModel().getError();

    builder.previousStep();
    EXPECT_EQ (builder.getStep(), 2);
    EXPECT_EQ (builder.getUploadModel().getError(), error);
    EXPECT_EQ (builder.getGenerateModel().getExamples().size(), 10);

    builder.previousStep();
    EXPECT_EQ (builder.getStep(), 1);
    EXPECT_EQ (builder.getInfoModel().getName(), "Keys");

    // Going forward again repeats the step's work: a new run from the first preset.
    builder.nextStep();
    // The first run loaded 10 presets and the new one has loaded its first, which makes 11 with
    // p01 as the last. A log of one entry shows that the log started over.
    EXPECT_EQ (loadedPresets().size(), 11u);
    EXPECT_EQ (loadedPresets().back(), "p01");
    EXPECT_EQ (builder.getGenerateModel().getLog().size(), 1u);
}

TEST_F (DatasetBuilderTest, cancelResetsEveryModelReturnsToStepZeroAndShowsTheChat)
{
    struct Case
    {
        int stepsForward;
        const char* expectedEvents;
    };

    // At step 0 a cancel changes no step, so no event is expected. From step 2 it is a single
    // "step", because the wizard jumps to 0 without passing through 1.
    for (const auto& c : { Case { 0, "" }, Case { 1, "step" }, Case { 2, "step" } })
    {
        auto& builder = makeBuilder (10);
        server->setViewMode (ViewMode::datasets);
        auto& content = builder.getContentModel();
        // With 9 of 10 selected, the reset to 10 becomes visible. The cases that move forward must
        // select the preset again first, since step 0 cannot be left with 9.
        content.setPresetSelected (*content.getPresets()[0], false, false);

        if (c.stepsForward > 0)
        {
            content.setPresetSelected (*content.getPresets()[0], true, false);
            builder.nextStep();
        }

        builder.getInfoModel().setName ("Keys");

        if (c.stepsForward > 1)
            builder.nextStep();

        // Added only after the moves forward, so it records nothing but what cancel causes.
        DatasetRecorder recorder;
        builder.addListener (&recorder);
        builder.cancel();

        EXPECT_EQ (recorder.take(), c.expectedEvents) << c.stepsForward;
        EXPECT_EQ (builder.getStep(), 0);
        EXPECT_EQ (content.getNumSelected(), 10);
        EXPECT_EQ (builder.getInfoModel().getName(), "");
        EXPECT_TRUE (builder.getGenerateModel().getLog().empty());
        EXPECT_EQ (server->getViewMode(), ViewMode::chat);

        builder.removeListener (&recorder);
        // Each pass makes a new server, so this one has to be gone first. The references to its
        // builder and models are not valid after this.
        releaseServer();
    }
}

TEST_F (DatasetBuilderTest, stepModelsMoveTheWizardThroughTheirBuilder)
{
    auto& builder = makeBuilder (10);
    server->setViewMode (ViewMode::datasets);
    // Taken as the base type, so the calls below go through the step models and show that each
    // passes them on to the builder that owns it.
    oq::DatasetBuilderStepModel& content = builder.getContentModel();
    oq::DatasetBuilderStepModel& info = builder.getInfoModel();

    content.nextStep();
    EXPECT_EQ (builder.getStep(), 1);
    info.previousStep();
    EXPECT_EQ (builder.getStep(), 0);
    content.nextStep();
    info.cancel();
    EXPECT_EQ (builder.getStep(), 0);
    EXPECT_EQ (server->getViewMode(), ViewMode::chat);
}

} // namespace
