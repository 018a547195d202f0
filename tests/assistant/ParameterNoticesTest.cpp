// The host's parameter notices on their way to a user-modifications round.

#include "assistant/ServerFixture.h"

#include <string>
#include <thread>
#include <vector>

using namespace oq;
using oqtest::json;

namespace
{
    struct ParameterNoticesTest : oqtest::ServerFixture
    {
        // A service conversation, current, whose head is its service round.
        std::shared_ptr<ClientConversation> serviceConversation (OqAssistantServer& s)
        {
            auto conversation = ClientConversation::fromServer (s, Conversation::fromVar (json (R"({"id": "c1", "roundIds": ["a"]})")));
            s.insertConversation (conversation, false, false);
            return conversation;
        }

        // Waits until the poll has drained what was reported.
        bool drained (OqAssistantServer& s)
        {
            return oqtest::pumpUntil ([&] { return ! s.hasPendingParameterNames(); });
        }
    };
} // namespace

TEST_F (ParameterNoticesTest, namesBecomeOneUserRoundEachOnce)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);

    for (int i = 0; i < 50; ++i)
        s.parameterChanged ("gain");

    s.parameterChanged ("Gain");
    ASSERT_TRUE (drained (s));

    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_EQ (conversation->getPendingRounds().front()->getDescription(), "*user modifications:*\ngain\nGain");
    EXPECT_EQ (conversation->getHeadRoundId(), conversation->getPendingRounds().front()->getId());
}

TEST_F (ParameterNoticesTest, aNoticeInAFreshLocalConversationOnlySwitchesTheGreeting)
{
    auto& s = makeServer();
    s.startNewConversation ("untouched");
    const auto local = s.getCurrentConversation();
    ASSERT_FALSE (s.isSoundModified());

    s.parameterChanged (nullptr);
    EXPECT_FALSE (s.hasPendingParameterNames()) << "a null name does nothing at all";

    s.parameterChanged ("cutoff");
    ASSERT_TRUE (drained (s));

    EXPECT_TRUE (s.isSoundModified());
    ASSERT_EQ (local->getPendingRounds().size(), 1u);
    EXPECT_EQ (local->getPendingRounds().front()->getDescription(), OqAssistantServer::changeSoundGreeting);
}

TEST_F (ParameterNoticesTest, noticesWhileTheServerAppliesSettingsOrLoadsPresetsAreNotTheUsers)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);

    client.onCall ("applySettings", [&] { s.parameterChanged ("echo"); });
    client.onCall ("loadPreset", [&] { s.parameterChanged ("preset"); });

    s.startLocalConversation (false, {}, {}, true);
    EXPECT_FALSE (s.hasPendingParameterNames());

    s.beginDatasetGeneration();
    datasetHost.loadPreset ("p1");
    s.endDatasetGeneration();
    EXPECT_FALSE (s.hasPendingParameterNames());
}

TEST_F (ParameterNoticesTest, aNameTooLongForASlotIsCutAndTheDrainStillRuns)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);
    const std::string longName (200, 'n');

    s.parameterChanged (longName.c_str());
    ASSERT_TRUE (drained (s));

    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_EQ (conversation->getPendingRounds().front()->getDescription(), "*user modifications:*\n" + juce::String (std::string (127, 'n')));
}

TEST_F (ParameterNoticesTest, noticesFromSeveralHostThreads)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&s, t]
        {
            for (int i = 0; i < 20; ++i)
                s.parameterChanged (("t" + std::to_string (t) + "p" + std::to_string (i)).c_str());
        });

    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE (drained (s));
    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);

    const auto lines = juce::StringArray::fromLines (conversation->getPendingRounds().front()->getDescription());
    EXPECT_EQ (lines.size(), 81) << "the heading and every name once";
}
