/*
 * Drives an assistant server through its public calls and checks the state it then reports, the
 * calls a recording host client received and the events its listeners were sent. Tests get their
 * server from the fixture's makeServer, which with valid defaults already sends the host one
 * applySettings, so later checks expect that one call or compare with a count taken beforehand.
 * Tests that watch events attach an EventRecorder writing to a log and take it off before it goes
 * out of scope. The last two tests call the server from other threads while the test's own thread
 * pumps the messages.
 */
#include "assistant/OqAssistantServer.h"
#include "assistant/SchemaHash.h"

#include "assistant/ServerFixture.h"
#include "dataset/DatasetBuilder.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace oq;
using oqtest::json;

namespace
{
    using OqAssistantServerTest = oqtest::ServerFixture;

    std::shared_ptr<ClientConversation> serviceConversation (OqAssistantServer& server, const char* recordJson)
    {
        return ClientConversation::fromServer (server, Conversation::fromVar (json (recordJson)));
    }

    // Records every server event as "<name>:<event>".
    struct EventRecorder : OqAssistantServer::Listener
    {
        // The log is held by reference, so several recorders can write to one vector and show
        // their order relative to each other. The vector has to outlive the recorder.
        EventRecorder (std::string n, std::vector<std::string>& l) : name (std::move (n)), log (l) {}

        void assistantUserChanged() override { record ("user"); }
        void assistantViewModeChanged() override { record ("viewMode"); }
        void assistantUserErrorChanged() override { record ("userError"); }
        void assistantConversationsChanged() override { record ("conversations"); }
        void assistantCurrentConversationChanged() override { record ("current"); }
        void assistantActivityChanged() override { record ("activity"); }
        void assistantVisibilityChanged() override { record ("visibility"); }

        void record (const std::string& event)
        {
            // The entry is written before the hook runs, so events that the hook itself causes
            // come later in the log.
            log.push_back (name + ":" + event);

            if (onEvent)
                onEvent (event);
        }

        std::string name;
        std::vector<std::string>& log;
        // Receives the bare event name without the recorder's name. It may stay empty, and may
        // change the server's listeners while a notification is under way.
        std::function<void (const std::string&)> onEvent;
    };

    // Keeps the entries whose part after the colon is exactly the given event, in log order. Asked
    // for "user", it takes "first:user" and leaves "first:userError".
    std::vector<std::string> only (const std::vector<std::string>& log, const std::string& event)
    {
        std::vector<std::string> matching;

        // The size check comes first because the subtractions below are unsigned and would wrap
        // round for an entry shorter than the event. The colon check stops an event from matching
        // the tail of a longer one.
        for (const auto& entry : log)
            if (entry.size() > event.size() && entry.compare (entry.size() - event.size(), event.size(), event) == 0
                && entry[entry.size() - event.size() - 1] == ':')
                matching.push_back (entry);

        return matching;
    }
} // namespace

TEST_F (OqAssistantServerTest, startsWithALocalConversationAndResetsTheHostToTheDefaults)
{
    auto& s = makeServer();

    const auto applied = client.callsOf ("applySettings");
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_TRUE (applied[0].isReset);
    EXPECT_TRUE (oqtest::sameJson (json (applied[0].text), json (defaultSettings)));
    EXPECT_NE (applied[0].text.find ('\n'), std::string::npos) << "settings go to the host on several lines";

    ASSERT_EQ (s.getConversations().size(), 1u);
    const auto current = s.getCurrentConversation();
    ASSERT_EQ (current, s.getConversations().front());
    EXPECT_TRUE (current->isLocal());
    ASSERT_EQ (current->getPendingRounds().size(), 1u);
    EXPECT_EQ (current->getPendingRounds().front()->getDescription(), OqAssistantServer::changeSoundGreeting);
    EXPECT_TRUE (oqtest::sameJson (current->getPendingRounds().front()->getSettings(), json (defaultSettings)));
    EXPECT_TRUE (s.isSoundModified());
    EXPECT_EQ (s.getViewMode(), ViewMode::chat);
    EXPECT_FALSE (s.isBusy());
    EXPECT_EQ (s.getSchemaHash(), computeSchemaHash (json (schema)));
    EXPECT_EQ (s.getProductId(), "p1");
    EXPECT_EQ (s.getUser(), nullptr);
    EXPECT_EQ (s.getDatasetBuilder().getStep(), 0);
}

TEST_F (OqAssistantServerTest, defaultsThatAreNoObjectAreNeverApplied)
{
    // An array, broken JSON, empty text and a bare number: some of these parse, but none gives an
    // object, which is what settings have to be.
    for (const auto* defaults : { "[1, 2]", "{", "", "42" })
    {
        // Each round has its own client, so the calls it holds come from this round's server
        // alone.
        oqhost::RecordingClient host;
        auto& s = makeServer (defaults, "u1", &host);

        EXPECT_TRUE (host.callsOf ("applySettings").empty()) << defaults;
        EXPECT_FALSE (s.getCurrentConversation()->getPendingRounds().front()->hasSettings()) << defaults;

        // The server was given a pointer to the client declared in this loop body, so it has to go
        // before that client does.
        releaseServer();
    }
}

TEST_F (OqAssistantServerTest, theDatasetBuilderReachesTheHostThroughTheClientLock)
{
    makeServer();
    client.setCurrentSettings (R"({"gain": 1})");
    client.setPresetList (R"([{"id": "a"}])");

    EXPECT_TRUE (oqtest::sameJson (datasetHost.getCurrentSettings(), json (R"({"gain": 1})")));
    EXPECT_TRUE (oqtest::sameJson (datasetHost.getPresetList(), json (R"([{"id": "a"}])")));
    datasetHost.loadPreset ("a");

    ASSERT_EQ (client.callsOf ("loadPreset").size(), 1u);
    EXPECT_EQ (client.callsOf ("loadPreset")[0].text, "a");
    // Every string the host handed out during these three calls must have been given back by now.
    EXPECT_EQ (oqhost::HostStrings::outstanding(), 0);
}

TEST_F (OqAssistantServerTest, listenersAreCalledInRegistrationOrderWhileTheListChanges)
{
    auto& s = makeServer();

    struct Trigger
    {
        const char* event;
        std::function<void()> fire;
    };

    // Each trigger is fired twice and has to notify both times. The view mode is therefore
    // flipped, because setting the mode that already holds sends nothing, while setting a null
    // user or selecting the current conversation again is expected to notify although nothing
    // differs.
    const Trigger triggers[] {
        { "user", [&] { s.setUser (nullptr); } },
        { "viewMode", [&] { s.setViewMode (s.getViewMode() == ViewMode::chat ? ViewMode::history : ViewMode::chat); } },
        { "userError", [&] { s.clearUserError(); } },
        { "conversations", [&] { s.insertConversation (serviceConversation (s, R"({"id": "c", "roundIds": []})"), false, false); } },
        { "current", [&] { s.selectConversation (s.getCurrentConversation(), false, false); } },
        { "activity", [&] { s.setBackgroundAnimationEnabled (true, false); } },
        { "visibility", [&] { s.setVisible (! s.isVisible()); } },
    };

    for (const auto& trigger : triggers)
    {
        std::vector<std::string> log;
        EventRecorder first ("first", log), second ("second", log), third ("third", log), late ("late", log);

        // The second recorder is added twice and a null is added too. Neither may show in the log:
        // the walk below expects each recorder once.
        for (auto* r : { &first, &second, &second, &third, static_cast<EventRecorder*> (nullptr) })
            s.addListener (r);

        // On its first call the second one removes the first (already called) and itself
        // and adds another, which is not called in that walk.
        bool changed = false;
        // The event is compared first, so other events raised by the same trigger do not use up
        // the flag. The exchange then sets it on the first match, which limits the list changes to
        // one time even though the hook stays in place.
        second.onEvent = [&] (const std::string& event)
        {
            if (event != trigger.event || std::exchange (changed, true))
                return;

            s.removeListener (&first);
            s.removeListener (&second);
            s.addListener (&late);
        };

        trigger.fire();
        // The log is filtered because a trigger may raise other events besides its own. The third
        // recorder must still be called although two entries before it have just been removed.
        EXPECT_EQ (only (log, trigger.event), (std::vector<std::string> { "first:" + std::string (trigger.event),
                                                                          "second:" + std::string (trigger.event),
                                                                          "third:" + std::string (trigger.event) }))
            << trigger.event;

        log.clear();
        trigger.fire();
        EXPECT_EQ (only (log, trigger.event), (std::vector<std::string> { "third:" + std::string (trigger.event),
                                                                          "late:" + std::string (trigger.event) }))
            << trigger.event;

        // The recorders die at the end of this iteration. The hook has already removed the first
        // two, so only these are still registered.
        s.removeListener (&third);
        s.removeListener (&late);
    }
}

TEST_F (OqAssistantServerTest, notificationsOnlyForRealChanges)
{
    auto& s = makeServer();
    std::vector<std::string> log;
    EventRecorder recorder ("r", log);
    s.addListener (&recorder);

    // Only the addresses of these two serve as tokens; their values play no part.
    int token = 0, other = 0;

    s.setViewMode (ViewMode::chat);
    EXPECT_TRUE (log.empty()) << "the same view mode";

    s.removeBusy (&token);
    EXPECT_TRUE (log.empty()) << "an absent token";

    // Work is counted per token: three calls here, but only two tokens that were not busy before,
    // hence two notices.
    s.addBusy (&token);
    s.addBusy (&token);
    s.addBusy (&other);
    EXPECT_EQ (log.size(), 2u) << "one notice per token that came";

    s.removeBusy (&token);
    EXPECT_EQ (log.size(), 2u) << "the token's second piece of work is still running";
    EXPECT_TRUE (s.isBusy());

    // This ends the token's second piece of work, and the next line the other token's only one.
    // Each sends a notice, which takes the log from two entries to four.
    s.removeBusy (&token);
    s.removeBusy (&other);
    EXPECT_EQ (log.size(), 4u);
    EXPECT_FALSE (s.isBusy());

    s.addBusy (&token);
    s.addBusy (&token);
    // The token has two pieces of work at this point. Adding them sent one notice and forgetting
    // both sends one more, so the log goes from four to six.
    s.forgetBusy (&token);
    EXPECT_FALSE (s.isBusy()) << "forgetting ends all work of a token";
    EXPECT_EQ (log.size(), 6u);

    s.authStateChanged();
    EXPECT_EQ (log.size(), 6u) << "an Auth notice that changes nothing";

    s.removeListener (&recorder);
}

TEST_F (OqAssistantServerTest, selectingNoConversation)
{
    auto& s = makeServer();
    std::vector<std::string> log;
    EventRecorder recorder ("r", log);
    s.addListener (&recorder);

    // Null is a valid selection: it leaves the server without a current conversation, sends
    // exactly one notice and does not fall back to another conversation in the list.
    s.selectConversation (nullptr, false, true);

    EXPECT_EQ (s.getCurrentConversation(), nullptr);
    EXPECT_EQ (log, std::vector<std::string> { "r:current" });
    s.removeListener (&recorder);
}

TEST_F (OqAssistantServerTest, theDatasetUserNeedsAUserAndTwoEqualIds)
{
    struct Case
    {
        const char* datasetUserId;
        const char* userJson; // null: no user record
        bool expected;
    };

    // Equal ids are not enough: two empty ones do not match, nor does a user record without an id.
    // The comparison also respects case, so "u1" and "U1" differ.
    const Case cases[] {
        { "", nullptr, false },
        { "u1", nullptr, false },
        { "u1", R"({"id": "u1"})", true },
        { "u1", R"({"id": "U1"})", false },
        { "", R"({"id": ""})", false },
        { "", R"({})", false },
    };

    for (const auto& c : cases)
    {
        auto& s = makeServer (defaultSettings, c.datasetUserId);

        if (c.userJson != nullptr)
            s.setUser (User::fromVar (json (c.userJson)));

        EXPECT_EQ (s.isDatasetUser(), c.expected) << c.datasetUserId << " " << (c.userJson != nullptr ? c.userJson : "no user");
        releaseServer();
    }
}

TEST_F (OqAssistantServerTest, theSoundModifiedFlagPicksTheGreetingOfALocalConversation)
{
    auto& s = makeServer();
    const auto local = s.getCurrentConversation();
    const auto& greeting = local->getPendingRounds().front();

    s.setSoundModified (false);
    EXPECT_EQ (greeting->getDescription(), OqAssistantServer::newSoundGreeting);

    s.setSoundModified (true);
    EXPECT_EQ (greeting->getDescription(), OqAssistantServer::changeSoundGreeting);

    // A new local conversation changes the greeting of the one that was current too.
    s.startLocalConversation (false, "second", {}, false);
    EXPECT_EQ (greeting->getDescription(), OqAssistantServer::newSoundGreeting);
    EXPECT_EQ (s.getCurrentConversation()->getPendingRounds().front()->getDescription(), OqAssistantServer::newSoundGreeting);
    // The earlier local conversation stays in the list, and the new one is placed in front of it
    // and becomes current.
    EXPECT_EQ (s.getConversations().size(), 2u);
    EXPECT_EQ (s.getConversations().front(), s.getCurrentConversation());

    // A service conversation has no local greeting to change.
    s.insertConversation (serviceConversation (s, R"({"id": "c1", "roundIds": ["a"]})"), false, false);
    s.setSoundModified (true);
    EXPECT_TRUE (s.getCurrentConversation()->getPendingRounds().empty());
}

TEST_F (OqAssistantServerTest, noNewLocalConversationWhileADatasetIsGenerated)
{
    auto& s = makeServer();
    std::vector<std::string> log;
    EventRecorder recorder ("r", log);
    s.addListener (&recorder);
    const auto before = s.getCurrentConversation();

    // Both ways of starting a conversation are tried between begin and end. They must be dropped
    // and not put off, as the checks run after the generation has ended.
    s.beginDatasetGeneration();
    s.startLocalConversation (false, "x", {}, true);
    s.startNewConversation ("y");
    s.endDatasetGeneration();

    EXPECT_EQ (s.getConversations().size(), 1u);
    EXPECT_EQ (s.getCurrentConversation(), before);
    EXPECT_TRUE (log.empty());
    // The one call is the reset that makeServer caused.
    EXPECT_EQ (client.callsOf ("applySettings").size(), 1u);
    s.removeListener (&recorder);
}

TEST_F (OqAssistantServerTest, theHostsNewConversationHoldsItsSettingsAndAppliesNothing)
{
    auto& s = makeServer();
    client.setCurrentSettings (R"({"gain": 0.25})");

    s.startNewConversation ("From the host");

    const auto current = s.getCurrentConversation();
    EXPECT_EQ (current->getName(), "From the host");
    EXPECT_TRUE (oqtest::sameJson (current->getPendingRounds().front()->getSettings(), json (R"({"gain": 0.25})")));
    EXPECT_EQ (current->getPendingRounds().front()->getDescription(), OqAssistantServer::newSoundGreeting);
    // Still only the reset from makeServer: these settings came from the host, so sending them
    // back would be pointless.
    EXPECT_EQ (client.callsOf ("applySettings").size(), 1u);

    // Without settings from the host, the new conversation's pending round falls back to the
    // defaults. A null name from the host becomes an empty one.
    client.setCurrentSettings (std::nullopt);
    s.startNewConversation (nullptr);
    EXPECT_TRUE (s.getCurrentConversation()->getName().isEmpty());
    EXPECT_TRUE (oqtest::sameJson (s.getCurrentConversation()->getPendingRounds().front()->getSettings(), json (defaultSettings)));
}

TEST_F (OqAssistantServerTest, removingTheOnlyConversationStartsAFreshOne)
{
    auto& s = makeServer();
    client.setCurrentSettings (R"({"gain": 0.75})");
    // Taken before the removal so that the calls made while the server was set up stay out of the
    // comparison.
    const auto callsBefore = client.calls().size();

    s.removeConversation (s.getCurrentConversation());

    const auto calls = client.calls();
    std::vector<std::string> after;

    // Only applySettings gets a suffix, since it is the one call here where reset or keep matters.
    for (auto i = callsBefore; i < calls.size(); ++i)
        after.push_back (calls[i].operation + (calls[i].operation == "applySettings" ? (calls[i].isReset ? " reset" : " keep") : ""));

    // The removed conversation's pending head takes the host's settings as it is left,
    // the fresh one resets the host, and is then selected again as the new current one.
    EXPECT_EQ (after, (std::vector<std::string> { "getCurrentSettings", "applySettings reset", "getCurrentSettings", "applySettings keep" }));
    // The client was told to report a gain of 0.75, and the last apply hands that same value back
    // to it.
    EXPECT_TRUE (oqtest::sameJson (json (calls.back().text), json (R"({"gain": 0.75})")));
    EXPECT_EQ (s.getConversations().size(), 1u);
}

TEST_F (OqAssistantServerTest, removingAConversationThatIsNotCurrentSendsNothing)
{
    auto& s = makeServer();
    const auto first = s.getCurrentConversation();
    s.startLocalConversation (false, "second", {}, false);
    const auto callsBefore = client.calls().size();

    s.removeConversation (first);
    // The second removal names a conversation that is no longer in the list and must change
    // nothing.
    s.removeConversation (first);

    EXPECT_EQ (client.calls().size(), callsBefore);
    EXPECT_EQ (s.getConversations().size(), 1u);
}

TEST_F (OqAssistantServerTest, copiesContinueAServiceConversationUpToARound)
{
    auto& s = makeServer();

    struct Case
    {
        juce::String name, expected;
    };

    // A name that already ends in " copy" stays as it is, but "Copy" alone does not count as that
    // ending. The result is cut at 256 characters: 251 plus the 5 of " copy" just fits, 300 leaves
    // no room for the ending, and 255 leaves room for its space alone. The last case has two bytes
    // per letter, which shows that characters are counted and not bytes.
    const Case cases[] {
        { "mix", "mix copy" },
        { "my copy", "my copy" },
        { "Copy", "Copy copy" },
        { juce::String::repeatedString ("a", 251), juce::String::repeatedString ("a", 251) + " copy" },
        { juce::String::repeatedString ("b", 300), juce::String::repeatedString ("b", 256) },
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 255), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 255) + " " },
    };

    for (const auto& c : cases)
    {
        // The record has a round after the one copied up to and an intent to hand on, so both the
        // cut and the carrying over can be seen.
        auto record = Conversation::fromVar (json (R"({"id": "c1", "intent": "modify", "roundIds": ["a", "b", "c"]})"));
        record->name = c.name;
        const auto original = ClientConversation::fromServer (s, record);

        // The named round is included: "a" and "b" are kept, "c" is dropped, and "b" becomes the
        // head from which the copy goes on.
        s.copyConversation (original, "b");

        const auto copy = s.getCurrentConversation();
        EXPECT_EQ (copy->getName(), c.expected);
        EXPECT_TRUE (copy->isLocal());
        EXPECT_EQ (copy->getRoundIds(), (std::vector<juce::String> { "a", "b" }));
        EXPECT_EQ (copy->getHeadRoundId(), "b");
        EXPECT_EQ (copy->getIntent(), ClientConversation::Intent::modify);
    }

    // The last copy made above is itself local, so it serves as the conversation that must not be
    // copied.
    const auto local = s.getCurrentConversation();
    const auto count = s.getConversations().size();
    s.copyConversation (local, "a");
    EXPECT_EQ (s.getConversations().size(), count) << "a local conversation is not copied";
}

TEST_F (OqAssistantServerTest, roundsByIdAreCachedPlaceholdersUntilFetched)
{
    auto& s = makeServer();

    // Asking for an unknown id makes a placeholder and stores it, so the second request gives the
    // same object. An empty id gives null and no placeholder.
    const auto round = s.getRound ("r1", false);
    ASSERT_NE (round, nullptr);
    EXPECT_EQ (round->getDescription(), "loading");
    EXPECT_EQ (round->getRole(), ClientRound::Role::unknown);
    EXPECT_EQ (s.getRound ("r1", false), round);
    EXPECT_EQ (s.getRound ("", false), nullptr);

    const auto replacement = ClientRound::createLocal (s, ClientRound::Role::user, {}, {}, {});
    // The round is stored under its own id, with no id passed alongside.
    s.cacheRound (replacement);
    EXPECT_EQ (s.getRound (replacement->getId(), false), replacement);
}

TEST_F (OqAssistantServerTest, theWindowIsMadeByTheFirstSetVisibleWithTheLastStoredBounds)
{
    auto& s = makeServer();

    // Before there is a window, bounds are only remembered, and the second call replaces the
    // first. The new window is therefore placed once, at 5, 6, and never at 1, 2.
    s.setBounds (1, 2, 300, 400);
    s.setBounds (5, 6, 700, 800);
    EXPECT_EQ (s.getWindow(), nullptr);
    EXPECT_FALSE (s.isVisible());

    s.setVisible (true);
    auto* stood = window();
    ASSERT_NE (stood, nullptr);
    EXPECT_EQ (stood->placements, (std::vector<juce::Rectangle<int>> { { 5, 6, 700, 800 } }));
    EXPECT_TRUE (s.isVisible());

    s.setBounds (10, 20, 30, 40);
    EXPECT_EQ (stood->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));

    ASSERT_EQ (window(), stood);
    ASSERT_NE (stood->onClose, nullptr);
    // Closing hides the window but keeps it: the count of windows made stays at one.
    stood->onClose();
    EXPECT_FALSE (s.isVisible());
    EXPECT_EQ (windowsMade, 1);
    // One call for showing the window and one for closing it.
    EXPECT_EQ (client.callsOf ("assistantVisibilityChanged").size(), 2u);
}

TEST_F (OqAssistantServerTest, aFirstSetVisibleFalseMakesTheWindowHidden)
{
    auto& s = makeServer();
    std::vector<std::string> log;
    EventRecorder recorder ("r", log);
    s.addListener (&recorder);

    // The server was not visible before either, yet the first call still makes the window and
    // tells both the host and the listeners.
    s.setVisible (false);

    EXPECT_EQ (windowsMade, 1);
    EXPECT_FALSE (s.isVisible());
    EXPECT_EQ (client.callsOf ("assistantVisibilityChanged").size(), 1u);
    EXPECT_EQ (log, std::vector<std::string> { "r:visibility" });
    s.removeListener (&recorder);
}

TEST_F (OqAssistantServerTest, hostCallsThatReplaceStateApplyTheLastValueOncePerPump)
{
    auto& s = makeServer();
    s.setVisible (true);
    auto* stood = window();
    ASSERT_NE (stood, nullptr);
    // Both counts are taken after the window is shown, so the checks below see only what the flood
    // adds.
    const auto conversationsBefore = s.getConversations().size();
    const auto visibilityCallsBefore = client.callsOf ("assistantVisibilityChanged").size();

    // The calls come from another thread and are joined before anything is pumped, so all 3000
    // have been made before the message thread acts on the first.
    std::thread ([&s]
    {
        for (int i = 0; i < 1000; ++i)
        {
            s.setBounds (i, i, 300, 200);
            s.setVisible (i % 2 == 0);
            // The name's buffer is gone as soon as this statement ends, while the name is applied
            // only at the pump, so the server has to keep its own copy.
            s.startNewConversation (("flood " + std::to_string (i)).c_str());
        }
    }).join();

    ASSERT_TRUE (oqtest::pumpPosted());
    // Only the last round of the loop counts, with i at 999: the bounds are 999, 999, the odd
    // number means hidden, and the name is "flood 999". A thousand calls of each kind thus give
    // one placement, one visibility call to the host and one conversation.
    EXPECT_EQ (stood->placements, (std::vector<juce::Rectangle<int>> { { 999, 999, 300, 200 } }));
    EXPECT_FALSE (s.isVisible());
    EXPECT_EQ (client.callsOf ("assistantVisibilityChanged").size(), visibilityCallsBefore + 1);
    ASSERT_EQ (s.getConversations().size(), conversationsBefore + 1);
    EXPECT_EQ (s.getCurrentConversation()->getName(), "flood 999");
}

TEST_F (OqAssistantServerTest, aHostThatCallsWithoutPauseNeverHoldsAPumpCall)
{
    struct Flood
    {
        const char* slot;
        int threads;
        std::function<void (OqAssistantServer&, int)> call;
    };

    // The arguments alternate, so that a call is not simply a repeat of the one before. Parameter
    // changes come from eight threads at once, the others from one.
    const Flood floods[] = {
        { "setBounds", 1, [] (OqAssistantServer& s, int i) { s.setBounds (i % 100, 0, 300, 200); } },
        { "setVisible", 1, [] (OqAssistantServer& s, int i) { s.setVisible (i % 2 == 0); } },
        { "startNewConversation", 1, [] (OqAssistantServer& s, int) { s.startNewConversation ("flood"); } },
        { "parameterChanged", 8, [] (OqAssistantServer& s, int i) { s.parameterChanged (i % 2 == 0 ? "gain" : "cutoff"); } },
    };

    // What each call costs the message thread with a real window and plug-in: a
    // placement's X round trips, the host's reply to a visibility change, its settings.
    const auto aMillisecondOnTheMessageThread = []
    {
        // The delay applies to the message thread alone. The flooding threads are never slowed by
        // it, so new calls arrive faster than they can be handled.
        if (juce::MessageManager::existsAndIsCurrentThread())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    onPlaceWindow = aMillisecondOnTheMessageThread;
    client.onCall ("assistantVisibilityChanged", aMillisecondOnTheMessageThread);
    client.onCall ("getCurrentSettings", aMillisecondOnTheMessageThread);

    constexpr int pumpsWanted = 20;
    auto& s = makeServer();
    s.setVisible (true);

    for (const auto& flood : floods)
    {
        // Counts pump calls that have returned, and the flooding threads read it to know when to
        // stop.
        std::atomic<int> pumps { 0 };
        // Counts the threads that have made their first call.
        std::atomic<int> calling { 0 };
        std::atomic<int> running { flood.threads };
        std::vector<std::thread> threads;

        // The host stops once the loop got its calls back, or after a while without them.
        for (int t = 0; t < flood.threads; ++t)
            threads.emplace_back ([&]
            {
                // The time limit ends the flood even if a pump call never returns while calls keep
                // coming. The test then fails on its count instead of hanging.
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

                for (int i = 0; pumps.load() < pumpsWanted && std::chrono::steady_clock::now() < giveUp; ++i)
                {
                    flood.call (s, i);

                    if (i == 0)
                        ++calling;
                }

                --running;
            });

        // The pumping starts only when every thread has got a call in, so that no pump is counted
        // before the flood has begun.
        while (calling.load() < flood.threads)
            std::this_thread::yield();

        int pumpsDuringFlood = 0;

        while (running.load() > 0)
        {
            oq::platform::pumpMessages (0);

            // A pump counts only if the flood is still going when it returns. One that was held
            // until the host gave up finds no thread running and is left out, so the count stays
            // below the twenty wanted.
            if (running.load() > 0)
                ++pumpsDuringFlood;

            // Raised after the check above, because the threads stop once it reaches twenty. In
            // the other order they could be finished before the twentieth pump was counted.
            ++pumps;
        }

        for (auto& thread : threads)
            thread.join();

        EXPECT_GE (pumpsDuringFlood, pumpsWanted) << flood.slot;
        // Works off what this flood left posted, so that the next one does not start with its
        // remains.
        EXPECT_TRUE (oqtest::pumpPosted());
    }
}
