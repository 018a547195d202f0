/*
 * Runs the generation of dataset examples against a scripted host and checks the log, the
 * examples, the progress and the presets the host was asked to load. A run handles one preset per
 * step: the host loads it, its settings are read back and an example is recorded. The first step
 * happens inside startRun and the others in posted messages, so a test has to pump messages until
 * the run ends. Leaving the wizard empties the model at once, whereas the server's generating flag
 * stays set until the run's pending step has been delivered. The second fixture adds a sound of
 * the plug-in's own, to check that it returns after a run.
 */
#include "dataset/DatasetFixture.h"

namespace
{
using namespace oqtest;
using Kind = oq::GenerationLogKind;

class DatasetGenerateModelTest : public DatasetFixture
{
protected:
    // Writes each log line as the number of its kind, a colon and its text, for example "0:Preset
    // 1 | 2:CANCELLED". The expected strings rely on the numeric values: 0 example generated, 1
    // unusable settings, 2 cancelled, 3 all generated, 4 no id, 5 repeated id, 6 none generated.
    // Reordering the enum breaks them.
    static std::string logOf (const oq::DatasetGenerateModel& model)
    {
        std::string text;

        for (const auto& line : model.getLog())
            text += (text.empty() ? "" : " | ") + std::to_string ((int) line.kind) + ":" + line.text.toStdString();

        return text;
    }
};

TEST_F (DatasetGenerateModelTest, aCompleteRunRecordsOneExamplePerPresetInListOrder)
{
    // Two handwritten presets are put before p01 to p08; substr (1) drops the opening bracket of
    // the second list so that its elements and closing bracket carry on the first. "b" stands
    // before "a" on purpose, and "a" has neither category nor tags.
    client.setPresetList ("[" + presetJson ("b", "Beta") + ", "
                          + R"({"id": "a", "name": "Alpha", "author": "Bo"})" + ", "
                          + presetListJson (8).substr (1));
    auto& builder = makeServer().getDatasetBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return builder.getContentModel().getPresets().size() == 10; }));

    startRun (builder);
    auto& generate = builder.getGenerateModel();
    ASSERT_TRUE (awaitRunEnd (generate));

    // The loads follow the model's order, sorted by ID, and not the order of the host's text, so
    // "a" comes first.
    EXPECT_EQ (loadedPresets(), (std::vector<std::string> { "a", "b", "p01", "p02", "p03", "p04", "p05", "p06", "p07", "p08" }));
    ASSERT_EQ (generate.getExamples().size(), 10);
    EXPECT_TRUE (generate.canProceed());
    EXPECT_EQ (generate.getProgress(), std::make_pair (10, 10));
    EXPECT_EQ (generate.getError(), "");
    EXPECT_FALSE (server->isGeneratingDataset());

    // Exactly these keys in this order; id and author stay out; no tags give an empty array.
    EXPECT_EQ (juce::JSON::toString (generate.getExamples()[0], true),
               R"({"name": "Alpha", "category": "", "tags": [], "settings": {"preset": "a", "gain": 0.25}})");
    EXPECT_EQ (juce::JSON::toString (generate.getExamples()[1], true),
               R"({"name": "Beta", "category": "Pads", "tags": ["warm", "slow"], "settings": {"preset": "b", "gain": 0.25}})");

    // Ten lines for the examples and one that closes the run.
    ASSERT_EQ (generate.getLog().size(), 11u);
    EXPECT_EQ (generate.getLog()[0].kind, Kind::exampleGenerated);
    EXPECT_EQ (generate.getLog()[0].text, "Alpha");
    EXPECT_EQ (generate.getLog()[10].kind, Kind::allExamplesGenerated);
    EXPECT_EQ (generate.getLog()[10].text, "ALL EXAMPLES GENERATED SUCCESSFULLY");
    EXPECT_EQ (oqhost::HostStrings::outstanding(), 0);
}

TEST_F (DatasetGenerateModelTest, eachPresetTakesAMessageOfItsOwnSoOtherMessagesRunInBetween)
{
    auto& builder = makeBuilder (12);
    auto& generate = builder.getGenerateModel();
    startRun (builder);
    // Nothing has been pumped yet, so this first load happened inside startRun.
    ASSERT_EQ (loadedPresets().size(), 1u);
    EXPECT_TRUE (server->isGeneratingDataset());

    // A message posted after each step sees exactly one more preset loaded.
    std::vector<size_t> seen;
    // Posts itself again for as long as the run is on, and so takes turns with the steps of the
    // run.
    std::function<void()> probe = [&]
    {
        seen.push_back (loadedPresets().size());

        if (generate.isRunning())
            juce::MessageManager::callAsync (probe);
    };
    juce::MessageManager::callAsync (probe);
    ASSERT_TRUE (awaitRunEnd (generate));
    // The run can end while one probe is still posted. It has to be delivered here, both to add
    // the last entry and because it refers to locals of this test.
    ASSERT_TRUE (pumpPosted());

    // The second step was posted before the first probe, which therefore sees 2. The eleventh sees
    // 12 with the run still on; then the closing step loads nothing, and the twelfth sees 12 again
    // and stops.
    EXPECT_EQ (seen, (std::vector<size_t> { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12 }));
}

TEST_F (DatasetGenerateModelTest, settingsThatAreNoObjectEndTheRunAtThatPreset)
{
    // Only a JSON object counts as settings. A missing text, an array, a number, broken text and a
    // string all have to fail in the same way.
    for (const auto& failing : std::vector<std::optional<std::string>> { std::nullopt, "[1, 2]", "42", "not json", R"("text")" })
    {
        settingsOf = [failing] (const std::string& id) -> std::optional<std::string>
        {
            return id == "p04" ? failing : std::optional<std::string> (R"({"gain": 1})");
        };

        auto& builder = makeBuilder (10);
        auto& generate = builder.getGenerateModel();
        startRun (builder);
        ASSERT_TRUE (awaitRunEnd (generate));

        const auto label = failing.value_or ("(null)");
        // The failing preset gets the closing line, and no later preset is tried. The three
        // examples before it are kept, yet the run does not allow the wizard to go on.
        EXPECT_EQ (logOf (generate), "0:Preset 1 | 0:Preset 2 | 0:Preset 3 | 1:Preset 4") << label;
        EXPECT_EQ (generate.getExamples().size(), 3) << label;
        EXPECT_EQ (generate.getError(), "NOT A VALID JSON") << label;
        EXPECT_FALSE (generate.canProceed()) << label;
        EXPECT_FALSE (server->isGeneratingDataset()) << label;

        // With canProceed() false, nextStep() leaves the wizard where it is.
        builder.nextStep();
        EXPECT_EQ (builder.getStep(), 2) << label;

        // Back and forward again: a clean run that still holds the old error.
        settingsOf = [] (const std::string&) { return std::optional<std::string> (R"({"gain": 1})"); };
        // Entering the step again starts a new run with an empty log and no examples. The error
        // text outlives it and is cleared only by the reset() further down.
        builder.previousStep();
        builder.nextStep();
        ASSERT_TRUE (awaitRunEnd (generate));
        EXPECT_EQ (generate.getExamples().size(), 10) << label;
        EXPECT_TRUE (generate.canProceed()) << label;
        EXPECT_EQ (generate.getError(), "NOT A VALID JSON") << label;

        generate.reset();
        EXPECT_EQ (generate.getError(), "") << label;
        releaseServer();
    }
}

TEST_F (DatasetGenerateModelTest, presetsWithoutIdOrWithARepeatedIdAreSkippedAndTheRestIsGenerated)
{
    struct Case
    {
        const char* what;
        std::string presetList;
        std::vector<std::string> unchosen; // names
        std::string log;
        std::vector<std::string> loaded;
        bool canProceed;
    };

    // Cuts the closing bracket off a list of ten presets and appends further elements.
    const auto tenAnd = [] (const std::string& more) { return presetListJson (10).substr (0, presetListJson (10).size() - 1) + ", " + more + "]"; };
    const std::string rest = "0:Preset 4 | 0:Preset 5 | 0:Preset 6 | 0:Preset 7 | 0:Preset 8 | 0:Preset 9 | 0:Preset 10 | 3:ALL EXAMPLES GENERATED SUCCESSFULLY";
    // p03 is missing because an id that occurs twice rules out both of its presets: the host loads
    // by id, so it cannot be told which one is meant.
    const std::vector<std::string> restLoaded { "p01", "p02", "p04", "p05", "p06", "p07", "p08", "p09", "p10" };

    // Skipped presets are logged together, in display order, before the first example. Sorted by
    // name, the first case gives "Copy of 3", "Nameless id", "Preset 3" and last the element that
    // is no object, whose empty name leaves just "4:". In the second case the unchosen twin gets
    // no line of its own but still rules out "Preset 3".
    const std::vector<Case> cases {
        { "a twin, a preset without id and an element that is no object",
          tenAnd (presetJson ("p03", "Copy of 3") + R"(, {"name": "Nameless id"}, "garbage")"),
          {},
          "5:Copy of 3 | 4:Nameless id | 5:Preset 3 | 4: | 0:Preset 1 | 0:Preset 2 | " + rest,
          restLoaded, true },
        { "a twin that is not chosen still makes the id uncertain",
          tenAnd (presetJson ("p03", "Copy of 3")),
          { "Copy of 3" },
          "5:Preset 3 | 0:Preset 1 | 0:Preset 2 | " + rest,
          restLoaded, true },
        { "no preset has an id",
          R"([{"name": "A"}, {"name": "B"}, {"name": "C"}, {"name": "D"}, {"name": "E"}, {"name": "F"}, {"name": "G"}, {"name": "H"}, {"name": "I"}, {"name": "J"}])",
          {},
          "4:A | 4:B | 4:C | 4:D | 4:E | 4:F | 4:G | 4:H | 4:I | 4:J | 6:NO EXAMPLES GENERATED",
          {}, false },
    };

    for (const auto& c : cases)
    {
        auto& builder = makeBuilderWithList (c.presetList);
        auto& content = builder.getContentModel();
        content.sortBy (1); // by name: twins are equal by id, and the sort is not stable

        for (const auto& preset : content.getPresets())
            if (std::find (c.unchosen.begin(), c.unchosen.end(), preset->getName().toStdString()) != c.unchosen.end())
                content.setPresetSelected (*preset, false, false);

        // The client keeps its record of calls from one case to the next, so just the loads after
        // this point belong to the run.
        const auto loadsBefore = (std::ptrdiff_t) loadedPresets().size();
        startRun (builder);
        auto& generate = builder.getGenerateModel();
        ASSERT_TRUE (awaitRunEnd (generate)) << c.what;

        EXPECT_EQ (logOf (generate), c.log) << c.what;
        const auto loads = loadedPresets();
        EXPECT_EQ (std::vector<std::string> (loads.begin() + loadsBefore, loads.end()), c.loaded) << c.what;
        EXPECT_EQ (generate.getExamples().size(), (int) c.loaded.size()) << c.what;
        // The total leaves skipped presets out: 9 of 9 in the first two cases, 0 of 0 in the last.
        EXPECT_EQ (generate.getProgress(), std::make_pair ((int) c.loaded.size(), (int) c.loaded.size())) << c.what;
        // Nine examples are enough to go on. The minimum of ten applies to the selection, not to
        // what a run yields.
        EXPECT_EQ (generate.canProceed(), c.canProceed) << c.what;
        EXPECT_EQ (generate.getError(), "") << c.what;
        EXPECT_FALSE (server->isGeneratingDataset()) << c.what;

        // Neither twin may supply an example, not even under the other's name.
        for (const auto& example : generate.getExamples())
            EXPECT_NE (example["name"].toString(), "Copy of 3") << c.what;

        releaseServer();
    }
}

TEST_F (DatasetGenerateModelTest, stopEndsTheRunAtItsNextStep)
{
    auto& builder = makeBuilder (10);
    auto& generate = builder.getGenerateModel();
    DatasetRecorder recorder;
    generate.addListener (&recorder);

    // Starting a run clears an earlier request to stop, so this one has no effect on the run
    // below.
    generate.stopGeneration();
    startRun (builder);
    EXPECT_EQ (recorder.take(), "generation") << "a stop before the start is forgotten";

    generate.stopGeneration();
    EXPECT_EQ (recorder.take(), "") << "a stop sends no notification";
    ASSERT_TRUE (awaitRunEnd (generate));

    // The first preset was done inside startRun. The next step finds the request and ends the run
    // before it loads anything.
    EXPECT_EQ (logOf (generate), "0:Preset 1 | 2:CANCELLED");
    EXPECT_EQ (loadedPresets().size(), 1u);
    EXPECT_FALSE (generate.canProceed());
    EXPECT_FALSE (server->isGeneratingDataset());
    generate.removeListener (&recorder);
}

TEST_F (DatasetGenerateModelTest, completionIsTestedBeforeAStop)
{
    auto& builder = makeBuilder (10);
    auto& generate = builder.getGenerateModel();

    // Asks to stop as soon as the last example is recorded, while the run is still on.
    struct StopAtTheLastExample : oq::DatasetGenerateModel::Listener
    {
        explicit StopAtTheLastExample (oq::DatasetGenerateModel& m) : model (m) {}
        void generationChanged() override
        {
            // Both hold together only between the recording of the last example and the closing
            // step, so the request comes exactly in that interval. The count of one below proves
            // that it was reached.
            if (model.isRunning() && model.canProceed())
            {
                ++stops;
                model.stopGeneration();
            }
        }
        oq::DatasetGenerateModel& model;
        int stops = 0;
    } stopper (generate);

    generate.addListener (&stopper);
    startRun (builder);
    ASSERT_TRUE (awaitRunEnd (generate));

    EXPECT_EQ (stopper.stops, 1);
    EXPECT_EQ (generate.getLog().back().kind, Kind::allExamplesGenerated);
    // The listener is a local object and has to be unregistered before it goes out of scope.
    generate.removeListener (&stopper);
}

TEST_F (DatasetGenerateModelTest, exitDuringARunEmptiesTheModelAtOnceAndThePendingStepEndsTheRun)
{
    auto& builder = makeBuilder (10);
    auto& generate = builder.getGenerateModel();
    startRun (builder);
    ASSERT_TRUE (generate.isRunning());

    // The second step is already posted at this point and cannot be taken back; it is delivered by
    // the pumping below.
    builder.cancel();
    EXPECT_TRUE (generate.getLog().empty());
    EXPECT_TRUE (generate.getExamples().isEmpty());
    EXPECT_FALSE (generate.isRunning());
    EXPECT_TRUE (server->isGeneratingDataset()) << "cleared by the step still posted";

    ASSERT_TRUE (pumpPosted());
    // The leftover step meets an emptied model and closes it with the line of a complete run. It
    // loads nothing, but it has to run, since it clears the server's flag.
    EXPECT_EQ (logOf (generate), "3:ALL EXAMPLES GENERATED SUCCESSFULLY");
    EXPECT_FALSE (server->isGeneratingDataset());
    EXPECT_EQ (loadedPresets().size(), 1u);
}

TEST_F (DatasetGenerateModelTest, aServerReleasedDuringARunLoadsNoFurtherPreset)
{
    auto& builder = makeBuilder (10);
    startRun (builder);
    releaseServer();

    // Delivers the step that was posted before its server went away. The client's record survives
    // the server, so a late load would show up here.
    ASSERT_TRUE (pumpPosted());
    EXPECT_EQ (loadedPresets().size(), 1u);
}

TEST_F (DatasetGenerateModelTest, noLocalConversationStartsWhileARunIsOn)
{
    auto& builder = makeBuilder (10);
    startRun (builder);
    const auto conversations = server->getConversations().size();

    server->startLocalConversation (false, "during", {}, false);
    // The request is dropped and not postponed: after the run the count grows by one, for the
    // second call alone.
    EXPECT_EQ (server->getConversations().size(), conversations);

    ASSERT_TRUE (awaitRunEnd (builder.getGenerateModel()));
    server->startLocalConversation (false, "after", {}, false);
    EXPECT_EQ (server->getConversations().size(), conversations + 1);
}

TEST_F (DatasetGenerateModelTest, aStepOfARunLeftByExitDoesNotDriveTheNextRun)
{
    auto& builder = makeBuilder (10);
    auto& generate = builder.getGenerateModel();
    startRun (builder);
    const auto firstRun = generate.getRunId();

    builder.cancel();
    // No messages are pumped between the exit and this start, so the first run's step is still
    // waiting when the second run begins.
    startRun (builder);
    EXPECT_NE (generate.getRunId(), firstRun);
    ASSERT_TRUE (awaitRunEnd (generate));
    ASSERT_TRUE (pumpPosted());

    // One load from the abandoned run and ten from the second. A leftover step that drove the new
    // run would disturb these counts or add a second closing line.
    EXPECT_EQ (loadedPresets().size(), 11u);
    ASSERT_EQ (generate.getLog().size(), 11u);
    EXPECT_EQ (generate.getLog()[9].text, "Preset 10");
    EXPECT_EQ (generate.getLog()[10].kind, Kind::allExamplesGenerated);
    EXPECT_EQ (generate.getExamples().size(), 10);
    EXPECT_FALSE (server->isGeneratingDataset());
}

TEST_F (DatasetGenerateModelTest, leavingTheWizardFromInsideTheHostsPresetLoadEndsTheRunCleanly)
{
    auto& builder = makeBuilder (10);
    auto& generate = builder.getGenerateModel();
    // The exit happens while a step of the run is still waiting for the host's load to return.
    // That step then finds the model emptied beneath it and must not record an example.
    client.onCall ("loadPreset", [&]
    {
        if (client.callsOf ("loadPreset").size() == 3)
            builder.cancel();
    });

    startRun (builder);
    // Waits for the server's flag, because isRunning() is already false as soon as the exit
    // empties the model.
    ASSERT_TRUE (pumpUntil ([this] { return ! server->isGeneratingDataset(); }));
    ASSERT_TRUE (pumpPosted());

    EXPECT_EQ (loadedPresets().size(), 3u);
    // Unlike an exit between two steps, this one leaves no closing line in the log.
    EXPECT_TRUE (generate.getLog().empty());
    EXPECT_TRUE (generate.getExamples().isEmpty());
    EXPECT_FALSE (generate.isRunning());
    EXPECT_EQ (builder.getStep(), 0);
}

/** The plug-in's own sound before a run, and a host that reports every change a load or
    an apply makes as a notice, as plug-ins do. */
class DatasetSettingsRestoreTest : public DatasetGenerateModelTest
{
protected:
    static constexpr const char* ownSound = R"({"gain": 0.75, "mode": "bright"})";

    DatasetSettingsRestoreTest()
    {
        client.onCall ("loadPreset", [this] { reportChange(); });
        // The host takes over the applied text before it reports the change, so whoever reads the
        // settings on that notice gets the new ones.
        client.onCall ("applySettings", [this]
        {
            client.setCurrentSettings (client.callsOf ("applySettings").back().text);
            reportChange();
        });
    }

    // The server is not yet known while it is being made.
    void reportChange()
    {
        if (server != nullptr)
            server->parameterChanged ("gain");
    }

    oq::DatasetBuilder& makeHostWithOwnSound()
    {
        auto& builder = makeBuilder (10);
        // Set only once the server is up, so that anything applied to the host during start-up
        // cannot replace it.
        client.setCurrentSettings (ownSound);
        return builder;
    }

    /** Until the run has ended and the parameter poll has had its turns. */
    bool awaitEnd()
    {
        // The server's flag is used since it covers an exit too, where the model stops at once but
        // a step is still due. The later pumping gives change notices time to arrive, so that a
        // wrong reaction to them would be seen.
        const auto ended = pumpUntil ([this] { return ! server->isGeneratingDataset(); });
        pumpFor (60);
        return ended && pumpPosted();
    }

    juce::var hostSettings()
    {
        return server->getHostSettings();
    }
};

TEST_F (DatasetSettingsRestoreTest, thePluginGetsItsOwnSoundBackHoweverTheRunEndsAndTheChatHearsNothingOfIt)
{
    struct Ending
    {
        const char* what;
        std::function<void (oq::DatasetBuilder&)> whileRunning;
        bool failsAtTheFourthPreset;
    };

    // The actions run right after startRun, when one preset has been loaded and the next step is
    // posted. The failing ending needs no action, because the host's answer for p04 ends that run.
    const std::vector<Ending> endings {
        { "every example done", [] (oq::DatasetBuilder&) {}, false },
        { "STOP", [] (oq::DatasetBuilder& b) { b.getGenerateModel().stopGeneration(); }, false },
        { "a preset's settings are no JSON", [] (oq::DatasetBuilder&) {}, true },
        { "EXIT", [] (oq::DatasetBuilder& b) { b.cancel(); }, false },
    };

    for (const auto& ending : endings)
    {
        settingsOf = [&ending] (const std::string& id)
        {
            return ending.failsAtTheFourthPreset && id == "p04" ? std::optional<std::string> ("not json")
                                                                 : std::optional<std::string> (R"({"preset": ")" + id + R"("})");
        };

        auto& builder = makeHostWithOwnSound();
        // Owned by the server, which is released at the end of each case.
        const auto* conversation = server->getCurrentConversation().get();
        // The state before the run is noted here; afterwards the conversation, its pending rounds
        // and the modified mark have to be the same.
        const auto rounds = conversation->getPendingRounds().size();
        const auto modified = server->isSoundModified();
        const auto appliedBefore = client.callsOf ("applySettings").size();

        startRun (builder);
        ending.whileRunning (builder);
        ASSERT_TRUE (awaitEnd()) << ending.what;

        // Without at least one load there would be no foreign sound to undo, and the checks below
        // would prove little.
        EXPECT_GT (loadedPresets().size(), 0u) << ending.what;
        const auto applied = client.callsOf ("applySettings");
        // The sound is given back once for the whole run and not after each preset.
        ASSERT_EQ (applied.size(), appliedBefore + 1) << ending.what;
        EXPECT_TRUE (sameJson (json (applied.back().text), json (ownSound))) << ending.what << ": " << applied.back().text;
        EXPECT_FALSE (applied.back().isReset) << ending.what;
        EXPECT_TRUE (sameJson (hostSettings(), json (ownSound))) << ending.what;

        EXPECT_EQ (server->getCurrentConversation().get(), conversation) << ending.what;
        // Each load makes the host report a change. If those notices were taken for the user's own
        // edits, they would add to the pending rounds or leave parameter names waiting.
        EXPECT_EQ (conversation->getPendingRounds().size(), rounds) << ending.what << ": the loads became the user's own changes";
        EXPECT_EQ (server->isSoundModified(), modified) << ending.what;
        EXPECT_FALSE (server->hasPendingParameterNames()) << ending.what;
        releaseServer();
    }
}

TEST_F (DatasetSettingsRestoreTest, leavingTheWizardInsideTheHostsPresetLoadStillGivesTheSoundBack)
{
    auto& builder = makeHostWithOwnSound();
    // The third load leaves the wizard from within the host's call, so the sound has to be
    // restored although the model was emptied in the middle of a step.
    client.onCall ("loadPreset", [&]
    {
        if (client.callsOf ("loadPreset").size() == 3)
            builder.cancel();
    });

    startRun (builder);
    ASSERT_TRUE (awaitEnd());

    EXPECT_EQ (loadedPresets().size(), 3u);
    EXPECT_TRUE (sameJson (hostSettings(), json (ownSound)));
}

TEST_F (DatasetSettingsRestoreTest, settingsTheChatSendsDuringARunWaitForItsEndAndWinOverTheOwnSound)
{
    auto& builder = makeHostWithOwnSound();
    const auto appliedBefore = client.callsOf ("applySettings").size();
    startRun (builder);

    // The chat's head (here the greeting with the defaults) is sent to the plug-in, as a
    // reply arriving during the run would do.
    server->applyHeadSettings (*server->getCurrentConversation(), false);
    EXPECT_EQ (client.callsOf ("applySettings").size(), appliedBefore) << "a load between presets would record them";

    ASSERT_TRUE (awaitEnd());
    const auto applied = client.callsOf ("applySettings");
    // Exactly one further apply: the settings that waited take the place of the own sound, so the
    // host does not receive both in turn.
    ASSERT_EQ (applied.size(), appliedBefore + 1);
    EXPECT_TRUE (sameJson (json (applied.back().text), json (defaultSettings))) << applied.back().text;

    // The scripted host puts a "preset" key into the settings of every preset it loads, so its
    // presence shows that an example was recorded from a load.
    for (const auto& example : builder.getGenerateModel().getExamples())
        EXPECT_TRUE (example["settings"].hasProperty ("preset")) << juce::JSON::toString (example, true);
}

} // namespace
