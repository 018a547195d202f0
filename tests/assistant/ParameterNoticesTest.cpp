// The host's parameter notices on their way to a user-modifications round.

#include "HostPump.h"
#include "assistant/ServerFixture.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace oq;
using oqtest::json;

namespace
{
    // Runs on the message thread, so a reported name stays pending until a test pumps. drained()
    // pumps for the outcome, while wakeUpsWithin() pumps to measure how often the loop was woken.
    struct ParameterNoticesTest : oqtest::ServerFixture
    {
        // A service conversation, current, whose head is its service round.
        std::shared_ptr<ClientConversation> serviceConversation (OqAssistantServer& s)
        {
            // The JSON gives one round id and nothing pending, so whatever getPendingRounds()
            // holds later in a test came from notices.
            auto conversation = ClientConversation::fromServer (s, Conversation::fromVar (json (R"({"id": "c1", "roundIds": ["a"]})")));
            s.insertConversation (conversation, false, false);
            return conversation;
        }

        // Waits until the poll has drained what was reported.
        bool drained (OqAssistantServer& s)
        {
            // A test asserts this before it reads the pending rounds, since they change only while
            // messages are pumped.
            return oqtest::pumpUntil ([&] { return ! s.hasPendingParameterNames(); });
        }

        // Pumps the message descriptors for periodMs and returns how often they woke the loop.
        // Messages are delivered meanwhile, so a notice reported before the call is drained within
        // it.
        static int wakeUpsWithin (int periodMs)
        {
            return oqhost::countWakeUps (&oq::platform::messageFds, &oq::platform::pumpMessages, periodMs);
        }
    };
} // namespace

// Repeats fold into one line, compared with regard to letter case and listed in the order of their
// first report: 51 notices leave the two lines gain and Gain.
TEST_F (ParameterNoticesTest, namesBecomeOneUserRoundEachOnce)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);

    // Nothing pumps between the calls, so all the repeats are waiting when the drain starts.
    for (int i = 0; i < 50; ++i)
        s.parameterChanged ("gain");

    s.parameterChanged ("Gain");
    ASSERT_TRUE (drained (s));

    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_EQ (conversation->getPendingRounds().front()->getDescription(), "*user modifications:*\ngain\nGain");
    // The head may name a round that is still pending, not just one the service knows.
    EXPECT_EQ (conversation->getHeadRoundId(), conversation->getPendingRounds().front()->getId());
}

// Without a service round there is nothing to modify yet, so the notice replaces the greeting's
// text instead of adding a round that lists the name.
TEST_F (ParameterNoticesTest, aNoticeInAFreshLocalConversationOnlySwitchesTheGreeting)
{
    auto& s = makeServer();
    s.startNewConversation ("untouched");
    const auto local = s.getCurrentConversation();
    // Checked before the notice, as otherwise the later check could pass without the notice having
    // done anything.
    ASSERT_FALSE (s.isSoundModified());

    s.parameterChanged (nullptr);
    EXPECT_FALSE (s.hasPendingParameterNames()) << "a null name does nothing at all";

    s.parameterChanged ("cutoff");
    ASSERT_TRUE (drained (s));

    EXPECT_TRUE (s.isSoundModified());
    // Still a single round: the greeting was swapped, and cutoff is listed nowhere.
    ASSERT_EQ (local->getPendingRounds().size(), 1u);
    EXPECT_EQ (local->getPendingRounds().front()->getDescription(), OqAssistantServer::changeSoundGreeting);
}

// The hooks report a change from inside the host call, as a host does that echoes it. The pending
// flag is read without pumping in between, so the names must be refused when reported and not
// filtered at the drain.
TEST_F (ParameterNoticesTest, noticesWhileTheServerAppliesSettingsOrLoadsPresetsAreNotTheUsers)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);

    client.onCall ("applySettings", [&] { s.parameterChanged ("echo"); });
    client.onCall ("loadPreset", [&] { s.parameterChanged ("preset"); });

    // Starting a local conversation makes the server call applySettings, which fires the first
    // hook.
    s.startLocalConversation (false, {}, {}, true);
    EXPECT_FALSE (s.hasPendingParameterNames());

    // The preset is loaded on the dataset host directly, so it is the begin and end calls around
    // it that mark the notice as not the user's.
    s.beginDatasetGeneration();
    datasetHost.loadPreset ("p1");
    s.endDatasetGeneration();
    EXPECT_FALSE (s.hasPendingParameterNames());
}

// A name keeps its first 127 characters: 200 go in, 127 come out, and the cut name still ends up
// in a round of its own.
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

// Four threads with 20 names each report 80 different names, well below the ring's 256, so none
// may be lost. Their order across threads is not fixed, hence only the lines are counted: 80 and
// the heading make 81.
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

    // Joined before pumping, so the drain finds every name already in the ring.
    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE (drained (s));
    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);

    const auto lines = juce::StringArray::fromLines (conversation->getPendingRounds().front()->getDescription());
    EXPECT_EQ (lines.size(), 81) << "the heading and every name once";
}

// Four threads report 400 different names into 256 places, so 144 are dropped without blocking a
// reporter or overwriting a name.
TEST_F (ParameterNoticesTest, aFullRingDropsTheRestAndTakesNamesAgainOnceDrained)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);
    constexpr int threadCount = 4, namesPerThread = 100;
    std::vector<std::thread> threads;

    // The test thread does not pump meanwhile, so nothing drains the ring of 256.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&s, t]
        {
            for (int i = 0; i < namesPerThread; ++i)
                s.parameterChanged (("t" + std::to_string (t) + "p" + std::to_string (i)).c_str());
        });

    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE (drained (s));
    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    auto lines = juce::StringArray::fromLines (conversation->getPendingRounds().front()->getDescription());
    ASSERT_EQ (lines.size(), 257) << "the heading and as many different names as the ring holds";

    // Which names got a place depends on how the threads interleave, so only their shape is
    // checked. A name mixed from two reports or left half written could fail the pattern.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].matchesWildcard ("t?p*", false)) << lines[i];

    s.parameterChanged ("after");
    ASSERT_TRUE (drained (s));
    lines = juce::StringArray::fromLines (conversation->getPendingRounds().front()->getDescription());
    // The pending round is extended and not replaced: 257 lines and the new name.
    EXPECT_EQ (lines.size(), 258);
    EXPECT_EQ (lines[lines.size() - 1], "after");
}

// Refusing echoes has to work for threads other than the one making the call, and has to end with
// the call.
TEST_F (ParameterNoticesTest, echoesDuringApplySettingsAreDroppedAndLaterNoticesCount)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);
    std::vector<std::thread> echoes;

    // The host echoes from its own threads while the call runs, and waits for them.
    client.onCall ("applySettings", [&]
    {
        for (int t = 0; t < 4; ++t)
            echoes.emplace_back ([&s] { s.parameterChanged ("echo"); });

        // This blocks the message thread inside applySettings, so the test would hang if
        // parameterChanged() had to wait for that thread.
        for (auto& echo : echoes)
            echo.join();
    });

    s.startLocalConversation (false, {}, {}, true);
    // Without a call there would have been no echoes, and the next check would prove nothing.
    ASSERT_FALSE (client.callsOf ("applySettings").empty());
    EXPECT_FALSE (s.hasPendingParameterNames());

    // The local conversation became the current one, so the service conversation is selected again
    // to receive the next notice.
    s.selectConversation (conversation, false, false);
    std::thread later ([&s] { s.parameterChanged ("cutoff"); });
    later.join();
    ASSERT_TRUE (drained (s));

    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_EQ (conversation->getPendingRounds().front()->getDescription(), "*user modifications:*\ncutoff");
}

TEST_F (ParameterNoticesTest, anIdleServerWakesTheHostLoopOnlyForNotices)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s);
    // Delivers what the set-up has posted, as those messages would otherwise count as wake-ups of
    // an idle server.
    ASSERT_TRUE (oqtest::pumpPosted());

    // The API's sign-in poll may fall into a period once; the server adds nothing.
    EXPECT_LE (wakeUpsWithin (600), 1) << "an idle server woke the host loop";
    EXPECT_FALSE (s.isPollingParameterNames());

    // Joined before the count begins, so the name is already waiting and the wake-up has to come
    // from the report itself.
    std::thread ([&s] { s.parameterChanged ("gain"); }).join();
    EXPECT_GE (wakeUpsWithin (100), 1) << "a notice wakes the loop without a poll";
    ASSERT_FALSE (s.hasPendingParameterNames());
    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);

    // Draining the last name must also end the poll, or the idle loop would go on being woken.
    EXPECT_FALSE (s.isPollingParameterNames()) << "the poll runs on after the drain";
    EXPECT_LE (wakeUpsWithin (600), 1) << "the server woke the host loop after the notice";
}
