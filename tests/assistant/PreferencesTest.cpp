// The server's preferences as the settings file holds them.

#include "assistant/ServerFixture.h"

#include <map>
#include <string>

using namespace oq;

namespace
{
    using PreferencesTest = oqtest::ServerFixture;

    // A failed assertion returns from this helper only, so the calling test goes on and fails at
    // its own checks.
    void writeSettingsFile (const std::map<std::string, std::string>& values)
    {
        juce::PropertiesFile file (SettingsFile::getDefaultFile(), {});

        for (const auto& [key, value] : values)
            file.setValue (juce::String (key), juce::String (value));

        ASSERT_TRUE (file.save());
    }

    // Opens the file anew on each call, so it sees what was saved and not what a server still
    // holds in memory. The fallback text tells a missing key from one with an empty value.
    juce::String onDisk (const char* key)
    {
        return juce::PropertiesFile (SettingsFile::getDefaultFile(), {}).getValue (key, "(absent)");
    }

    struct ActivityCounter : OqAssistantServer::Listener
    {
        void assistantActivityChanged() override { ++calls; }
        int calls = 0;
    };
} // namespace

// Reading a default must not store it.
TEST_F (PreferencesTest, withoutAFileEveryPreferenceTakesItsDefaultAndNothingIsWritten)
{
    auto& s = makeServer();

    EXPECT_EQ (s.getVerbosity(), AssistantServer::high);
    EXPECT_FALSE (s.getOrchestratorModelId().has_value());
    EXPECT_FALSE (s.getWorkerModelId().has_value());
    EXPECT_FALSE (s.getDescriptionModelId().has_value());
    EXPECT_TRUE (s.isBackgroundAnimationEnabled());

    // Releasing the server writes what is still unsaved, so the file is looked for only
    // afterwards.
    releaseServer();
    EXPECT_FALSE (SettingsFile::getDefaultFile().exists());
}

TEST_F (PreferencesTest, valuesReadFromTheFile)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> file;
        AssistantServer::Verbosity verbosity;
        // An empty optional means that no model is chosen.
        std::optional<int> orchestrator, worker, description;
        bool animation;
    };

    // Text is matched exactly: verbosity_low falls back to high, and TRUE does not switch the
    // animation off. A model id of -1 reads as no choice, while abc, having no digits, reads as
    // model 0.
    const Case cases[] {
        { "low", { { "last_saved_verbosity_level", "Verbosity_Low" } }, AssistantServer::low, {}, {}, {}, true },
        { "medium", { { "last_saved_verbosity_level", "Verbosity_Medium" } }, AssistantServer::medium, {}, {}, {}, true },
        { "otherLetterCase", { { "last_saved_verbosity_level", "verbosity_low" } }, AssistantServer::high, {}, {}, {}, true },
        { "models", { { "orchestrator_model_id", "-1" }, { "worker_model_id", "abc" }, { "description_model_id", "7" } },
          AssistantServer::high, {}, 0, 7, true },
        { "animationOff", { { "background_animation_disabled", "true" } }, AssistantServer::high, {}, {}, {}, false },
        { "animationOnUnlessExactlyTrue", { { "background_animation_disabled", "TRUE" } }, AssistantServer::high, {}, {}, {}, true },
        { "animationOnWhenEmpty", { { "background_animation_disabled", "" } }, AssistantServer::high, {}, {}, {}, true },
    };

    for (const auto& c : cases)
    {
        // A PropertiesFile loads what is already there, so without this the description model 7 of
        // the models case would still be set in animationOff.
        SettingsFile::getDefaultFile().deleteFile();
        writeSettingsFile (c.file);
        auto& s = makeServer();

        EXPECT_EQ (s.getVerbosity(), c.verbosity) << c.name;
        EXPECT_EQ (s.getOrchestratorModelId(), c.orchestrator) << c.name;
        EXPECT_EQ (s.getWorkerModelId(), c.worker) << c.name;
        EXPECT_EQ (s.getDescriptionModelId(), c.description) << c.name;
        EXPECT_EQ (s.isBackgroundAnimationEnabled(), c.animation) << c.name;

        // The next case needs a server that reads its file from the start.
        releaseServer();
    }
}

// With false as the second argument a setter changes the running server alone: the worker model
// reads 4 here but never reaches the file.
TEST_F (PreferencesTest, settersWriteTheirKeysOnlyWhenAskedTo)
{
    auto& s = makeServer();
    ActivityCounter activity;
    s.addListener (&activity);

    s.setVerbosity (AssistantServer::medium, false);
    s.setWorkerModelId (4, false);
    EXPECT_EQ (s.getVerbosity(), AssistantServer::medium);
    EXPECT_EQ (s.getWorkerModelId(), 4);

    s.setVerbosity (AssistantServer::low, true);
    // No choice is stored as -1 and not by removing the key, which is also how it is read back.
    s.setOrchestratorModelId (std::nullopt, true);
    s.setDescriptionModelId (12, true);
    s.setBackgroundAnimationEnabled (false, true);
    s.setBackgroundAnimationEnabled (false, true);
    // The listener was there from the first setter on, so the count also shows that the verbosity
    // and model setters do not call it. The second animation call changes nothing and still
    // counts.
    EXPECT_EQ (activity.calls, 2) << "every call tells the listeners";

    s.removeListener (&activity);
    // Writes the pending changes at once, so the file can be read without waiting for the save
    // delay.
    releaseServer();

    EXPECT_EQ (onDisk ("last_saved_verbosity_level"), "Verbosity_Low");
    EXPECT_EQ (onDisk ("orchestrator_model_id"), "-1");
    EXPECT_EQ (onDisk ("worker_model_id"), "(absent)");
    EXPECT_EQ (onDisk ("description_model_id"), "12");
    EXPECT_EQ (onDisk ("background_animation_disabled"), "true");

    auto& next = makeServer();
    EXPECT_EQ (next.getVerbosity(), AssistantServer::low);
    EXPECT_EQ (next.getDescriptionModelId(), 12);
    EXPECT_FALSE (next.getOrchestratorModelId().has_value());
    EXPECT_FALSE (next.isBackgroundAnimationEnabled());

    next.setBackgroundAnimationEnabled (true, true);
    releaseServer();
    // Switched on is stored as an empty value, which reads as enabled because only the exact text
    // true disables it.
    EXPECT_EQ (onDisk ("background_animation_disabled"), "") << "switching it on keeps the key";
}

// The server stays alive throughout, so the save has to come from the delay and not from a
// release.
TEST_F (PreferencesTest, aServerSavesItsChangeAfterTheDelay)
{
    auto& s = makeServer();
    s.setVerbosity (AssistantServer::low, true);
    EXPECT_EQ (onDisk ("last_saved_verbosity_level"), "(absent)") << "saved at once";

    // The save needs the message loop, hence the pumping. Four times the delay leaves room for a
    // slow machine.
    EXPECT_TRUE (oqtest::pumpUntil ([] { return onDisk ("last_saved_verbosity_level") == "Verbosity_Low"; },
                                    4 * SettingsFile::saveDelayMs));
}
