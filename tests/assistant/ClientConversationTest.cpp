/*
 * Checks how a conversation keeps its list of service round ids, its local pending rounds and its
 * head id in step. A conversation is built either by a local factory or from service JSON, changed
 * through its own methods or through the server's post, and then compared by state and by the
 * order of its listener callbacks. Pending rounds live in the conversation, while service rounds
 * are looked up by id in the server's cache. Tests that post insert the conversation into the
 * server first, and the ones that start a request pump until the server is no longer busy before
 * judging the outcome.
 */
#include "assistant/ClientConversation.h"

#include "assistant/ServerFixture.h"

#include <string>
#include <vector>

using namespace oq;
using oqtest::json;

namespace
{
    using ClientConversationTest = oqtest::ServerFixture;

    // Writes the callbacks into one list, so a test can compare their order as well as their
    // number. The head entry reads the id during the callback, which shows that the new head is
    // already in place when listeners hear of it.
    struct EventLog : ClientConversation::Listener
    {
        void conversationRoundsChanged (ClientConversation*) override { events.push_back ("rounds"); }
        void conversationHeadChanged (ClientConversation* c) override { events.push_back ("head " + c->getHeadRoundId().toStdString()); }
        void conversationErrorChanged (ClientConversation*) override { events.push_back ("error"); }

        std::vector<std::string> events;
    };

    // Takes the same route as a service reply, from JSON to Conversation to ClientConversation.
    // The result is not inserted into the server, so a test that needs post to reach it must call
    // insertConversation itself.
    std::shared_ptr<ClientConversation> serviceConversation (OqAssistantServer& server, const char* recordJson)
    {
        return ClientConversation::fromServer (server, Conversation::fromVar (json (recordJson)));
    }
} // namespace

TEST_F (ClientConversationTest, intentsAreReadExactly)
{
    struct Case
    {
        const char* text;
        ClientConversation::Intent intent;
    };

    // The match is case sensitive, and text that fits no intent gives unknown instead of an error:
    // "Create" and the empty string both end there.
    for (const auto& c : { Case { "create", ClientConversation::Intent::create },
                           Case { "modify", ClientConversation::Intent::modify },
                           Case { "Create", ClientConversation::Intent::unknown },
                           Case { "", ClientConversation::Intent::unknown } })
        EXPECT_EQ (ClientConversation::parseIntent (c.text), c.intent) << c.text;
}

TEST_F (ClientConversationTest, theFactoriesPutTheHeadOnTheLastRound)
{
    auto& s = makeServer();

    // A local conversation starts with one pending system round that carries the settings and
    // greeting, and that round is the head.
    const auto local = ClientConversation::createLocal (s, "name", json (R"({"a": 1})"), "greeting");
    ASSERT_EQ (local->getPendingRounds().size(), 1u);
    const auto& system = local->getPendingRounds().front();
    EXPECT_TRUE (local->isLocal());
    EXPECT_EQ (local->getHeadRoundId(), system->getId());
    EXPECT_EQ (system->getRole(), ClientRound::Role::system);
    EXPECT_EQ (system->getDescription(), "greeting");
    EXPECT_TRUE (system->getPrompt().isEmpty());
    // A local conversation reports a fixed time in the year 3000, so by modification time it
    // compares as newer than a service conversation dated 2024, like the one below.
    EXPECT_EQ (local->getModifiedAt(), juce::Time::fromISO8601 ("3000-01-01T00:00:00.000Z"));
    EXPECT_EQ (local->getModifiedAt(), ClientConversation::localModificationTime());

    // A copy is local although its round ids are listed as service rounds: nothing is pending, and
    // the head is the last id, "r2".
    const auto copy = ClientConversation::createCopy (s, "n copy", ClientConversation::Intent::modify, { "r1", "r2" });
    EXPECT_TRUE (copy->isLocal());
    EXPECT_EQ (copy->getHeadRoundId(), "r2");
    EXPECT_TRUE (copy->getPendingRounds().empty());
    EXPECT_EQ (copy->getIntent(), ClientConversation::Intent::modify);

    // With no round ids there is no last round, so the head id is empty and getHeadRound gives
    // null instead of a placeholder.
    const auto empty = ClientConversation::createCopy (s, "n", ClientConversation::Intent::unknown, {});
    EXPECT_TRUE (empty->getHeadRoundId().isEmpty());
    EXPECT_EQ (empty->getHeadRound(), nullptr);

    const auto service = serviceConversation (s, R"({"id": "c1", "name": "N", "intent": "create", "roundIds": ["a", "b"], "modifiedAt": "2024-05-01T10:00:00.000Z"})");
    EXPECT_FALSE (service->isLocal());
    EXPECT_EQ (service->getHeadRoundId(), "b");
    EXPECT_EQ (service->getIntent(), ClientConversation::Intent::create);
    EXPECT_EQ (service->getModifiedAt(), juce::Time::fromISO8601 ("2024-05-01T10:00:00.000Z"));
}

TEST_F (ClientConversationTest, roundsAreLookedUpPendingFirstThenInTheServersCache)
{
    auto& s = makeServer();
    const auto c = serviceConversation (s, R"({"id": "c1", "roundIds": ["a", "b"]})");

    // Nothing has loaded "b" yet, so the lookup makes a "loading" placeholder and caches it. Later
    // lookups must return the same object, because listeners and callers hold on to it while the
    // real content is on its way. An empty id gives null instead.
    const auto b = c->getRound ("b");
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getDescription(), "loading");
    EXPECT_EQ (s.getRound ("b", false), b) << "the placeholder is cached";
    EXPECT_EQ (c->getHeadRound(), b);
    EXPECT_EQ (c->getLastRound (true), b);
    EXPECT_EQ (c->getRound (""), nullptr);

    // The new round is pending, so getLastRound (true) now finds it while getLastRound (false)
    // still stops at the last service round, "b". No post is involved: the placeholder alone makes
    // the conversation count as generating.
    c->addGeneratingRound ("brighter");
    const auto generating = c->getPendingRounds().back();
    EXPECT_EQ (c->getLastRound (true), generating);
    EXPECT_EQ (c->getLastRound (false), b);
    EXPECT_EQ (c->getRound (generating->getId()), generating);
    EXPECT_TRUE (c->isGenerating());
    EXPECT_EQ (generating->getDescription(), "*generating settings");
    EXPECT_EQ (generating->getPrompt(), "brighter");
    EXPECT_FALSE (generating->hasSettings());
}

TEST_F (ClientConversationTest, removingRounds)
{
    auto& s = makeServer();

    // The act runs on a fresh conversation, and events holds the exact callbacks it must cause.
    // Dropping a round reports the error change first, then a head that moves, then the rounds.
    // The fourth drop of "dropEverything" finds no round left, so it adds just "error". Emptying
    // the list does not clear the head: it stays on the id "a".
    struct Case
    {
        const char* name;
        std::function<void (ClientConversation&)> act;
        std::vector<std::string> events;
        std::vector<juce::String> roundIds;
        size_t pending;
        // The pending round's id is made at run time, so "u" stands for it here and is swapped for
        // the real id in the last check. Removing the last pending round or clearing them leaves
        // the head on that id, even though the round is gone.
        juce::String head;
    };

    // Each case starts from rounds a, b (head b) and one pending user round u, the head.
    const Case cases[] {
        { "removeLastPendingRound", [] (ClientConversation& c) { c.removeLastPendingRound(); c.removeLastPendingRound(); },
          { "rounds" }, { "a", "b" }, 0, "u" },
        { "clearPendingRounds", [] (ClientConversation& c) { c.clearPendingRounds(); },
          { "rounds" }, { "a", "b" }, 0, "u" },
        { "removeThePendingHead", [] (ClientConversation& c) { c.removePendingRound (c.getPendingRounds().front()); },
          { "head b", "rounds" }, { "a", "b" }, 0, "b" },
        { "removeARoundThatIsNotPending", [] (ClientConversation& c) { c.removePendingRound (c.getRound ("a")); },
          {}, { "a", "b" }, 1, "u" },
        { "dropTheLastRoundTwice", [] (ClientConversation& c) { c.dropLastRound(); c.dropLastRound(); },
          { "error", "head b", "rounds", "error", "head a", "rounds" }, { "a" }, 0, "a" },
        { "dropEverything", [] (ClientConversation& c) { c.dropLastRound(); c.dropLastRound(); c.dropLastRound(); c.dropLastRound(); },
          { "error", "head b", "rounds", "error", "head a", "rounds", "error", "rounds", "error" }, {}, 0, "a" },
    };

    for (const auto& c : cases)
    {
        const auto conversation = serviceConversation (s, R"({"id": "c1", "roundIds": ["a", "b"]})");
        conversation->addUserModifications ({ "gain" });
        const auto userRound = conversation->getPendingRounds().front();

        EventLog log;
        conversation->addListener (&log);
        c.act (*conversation);
        // The log is declared after the conversation and is destroyed before it, so it has to be
        // unregistered while both exist.
        conversation->removeListener (&log);

        EXPECT_EQ (log.events, c.events) << c.name;
        EXPECT_EQ (conversation->getRoundIds(), c.roundIds) << c.name;
        EXPECT_EQ (conversation->getPendingRounds().size(), c.pending) << c.name;
        EXPECT_EQ (conversation->getHeadRoundId(), c.head == "u" ? userRound->getId() : c.head) << c.name;
    }
}

TEST_F (ClientConversationTest, userModificationsMergeIntoThePendingRound)
{
    auto& s = makeServer();
    client.setCurrentSettings (R"({"gain": 0.9})");
    const auto conversation = serviceConversation (s, R"({"id": "c1", "roundIds": ["a"]})");

    EventLog log;
    conversation->addListener (&log);

    // The round takes its settings from the host, not from the names: "cutoff" is named, but the
    // host reports just gain 0.9. The rounds callback comes before the head callback, so a
    // listener told of the new head can already find its round.
    conversation->addUserModifications ({ "gain", "cutoff" });
    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    const auto round = conversation->getPendingRounds().front();
    EXPECT_EQ (round->getRole(), ClientRound::Role::user);
    EXPECT_TRUE (oqtest::sameJson (round->getSettings(), json (R"({"gain": 0.9})")));
    EXPECT_EQ (conversation->getHeadRoundId(), round->getId());
    EXPECT_EQ (log.events, (std::vector<std::string> { "rounds", "head " + round->getId().toStdString() }));

    // The head is a pending user round, so the names join it and no second round appears. Names
    // already listed are not repeated: gain, cutoff plus cutoff, drive gives gain, cutoff, drive.
    conversation->addUserModifications ({ "cutoff", "drive" });
    EXPECT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_EQ (round->getDescription(), "*user modifications:*\ngain\ncutoff\ndrive");

    conversation->removeListener (&log);
}

TEST_F (ClientConversationTest, userModificationsWithAServiceHeadStartARoundEvenWithoutNames)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s, R"({"id": "c1", "roundIds": ["a"]})");

    // An empty list of names still opens a user round, whose description is the heading and its
    // line break with nothing after it.
    conversation->addUserModifications ({});

    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_EQ (conversation->getPendingRounds().front()->getDescription(), "*user modifications:*\n");
}

TEST_F (ClientConversationTest, userModificationsNeedAServiceRound)
{
    auto& s = makeServer();
    const auto local = ClientConversation::createLocal (s, "", {}, "hello");

    // The conversation holds just its pending system round, with no service round for
    // modifications to build on, so the call leaves the round and its description as they were.
    local->addUserModifications ({ "gain" });

    EXPECT_EQ (local->getPendingRounds().size(), 1u);
    EXPECT_EQ (local->getPendingRounds().front()->getDescription(), "hello");
}

TEST_F (ClientConversationTest, aPendingHeadTakesTheHostSettingsWhenTheHeadMoves)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s, R"({"id": "c1", "roundIds": ["a", "b"]})");
    client.setCurrentSettings (R"({"gain": 0.1})");
    conversation->addUserModifications ({ "gain" });
    const auto userRound = conversation->getPendingRounds().front();

    client.setCurrentSettings (R"({"gain": 0.7})");
    // Moving the head away from a pending user round first stores the host's present settings in
    // it. The round was made with gain 0.1, the host has since gone to 0.7, and 0.7 is what the
    // round must keep for a later return.
    conversation->setHeadRoundId ("a");

    EXPECT_TRUE (oqtest::sameJson (userRound->getSettings(), json (R"({"gain": 0.7})")));

    // The head is a service round now: capturing changes nothing.
    client.setCurrentSettings (R"({"gain": 0.3})");
    conversation->deactivate();
    EXPECT_TRUE (oqtest::sameJson (userRound->getSettings(), json (R"({"gain": 0.7})")));

    EventLog log;
    conversation->addListener (&log);
    // Setting the head it already has causes no callback, and the reset moves it back to the
    // pending round with one. Errors are not compared with the old value: setting "x" twice
    // reports twice.
    conversation->setHeadRoundId ("a");
    conversation->resetHeadToLastRound();
    conversation->setError ("x");
    conversation->setError ("x");
    conversation->removeListener (&log);

    EXPECT_EQ (log.events, (std::vector<std::string> { "head " + userRound->getId().toStdString(), "error", "error" }));
}

TEST_F (ClientConversationTest, aSecondPostWhileGeneratingChangesNothing)
{
    auto& s = makeServer();
    s.insertConversation (serviceConversation (s, R"({"id": "c1", "roundIds": ["a"]})"), false, false);

    s.post ("first");
    const auto conversation = s.getCurrentConversation();
    ASSERT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_TRUE (conversation->isGenerating());
    EXPECT_TRUE (s.isBusy());

    EXPECT_FALSE (s.post ("second")) << "refused";
    EXPECT_EQ (conversation->getPendingRounds().size(), 1u);
    EXPECT_EQ (conversation->getPendingRounds().back()->getPrompt(), "first");

    // Signed out, the post fails: the error shows, the placeholder stays, work ends.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! s.isBusy(); }));
    EXPECT_FALSE (conversation->getError().isEmpty());
    // The server has no work left, yet the conversation still counts as generating, because the
    // placeholder is enough for that by itself. Code that needs to know whether a request is
    // running must ask isBusy.
    EXPECT_TRUE (conversation->isGenerating());
    EXPECT_FALSE (s.post ("third")) << "refused while the error shows";
    EXPECT_EQ (conversation->getPendingRounds().size(), 1u);
}

TEST_F (ClientConversationTest, aConversationIsGeneratingWhileItsBusyTokenExists)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s, R"({"id": "c1", "roundIds": ["a"]})");
    s.insertConversation (conversation, false, false);
    EXPECT_FALSE (conversation->isGenerating());

    // The token is keyed by the conversation's address. While it exists the conversation is
    // generating even with no placeholder, and post refuses before it adds a round.
    s.addBusy (conversation.get());
    EXPECT_TRUE (conversation->isGenerating());
    EXPECT_FALSE (s.post ("p"));
    EXPECT_TRUE (conversation->getPendingRounds().empty());

    s.removeBusy (conversation.get());
    EXPECT_FALSE (conversation->isGenerating());
}

TEST_F (ClientConversationTest, aKnobTurnDuringAPromptGoesBeforeItsPlaceholder)
{
    auto& s = makeServer();
    const auto conversation = serviceConversation (s, R"({"id": "c1", "roundIds": ["a"]})");
    s.insertConversation (conversation, false, false);
    ASSERT_TRUE (s.post ("p"));

    // The user round is inserted ahead of the placeholder and becomes the head. The order of
    // pending rounds is therefore not the order of the calls, and the placeholder stays last,
    // where getLastRound (true) finds it.
    conversation->addUserModifications ({ "gain" });

    const auto& pending = conversation->getPendingRounds();
    ASSERT_EQ (pending.size(), 2u);
    EXPECT_EQ (pending[0]->getRole(), ClientRound::Role::user);
    EXPECT_EQ (conversation->getHeadRoundId(), pending[0]->getId());
    EXPECT_EQ (pending[1]->getPrompt(), "p");
    EXPECT_TRUE (conversation->isGenerating());
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! s.isBusy(); }));
    EXPECT_TRUE (conversation->isGenerating()) << "the failed prompt's placeholder is still there";
}

TEST_F (ClientConversationTest, aConversationThatDiesDuringAPostLeavesNothingBehind)
{
    auto& s = makeServer();
    auto conversation = serviceConversation (s, R"({"id": "c1", "roundIds": ["a"]})");
    s.insertConversation (conversation, false, false);
    s.post ("p");
    ASSERT_TRUE (s.isBusy());

    s.removeConversation (conversation);
    // Removing it from the server and resetting this pointer ends the conversation's life with a
    // request still open. The busy check follows without pumping, so the work must end with the
    // conversation and not with the reply.
    conversation.reset();
    EXPECT_FALSE (s.isBusy());

    // A later request's failure arrives after the gone conversation's.
    auto marker = ClientRound::createLocal (s, ClientRound::Role::assistant, "p", {}, {});
    marker->generateDescription (AssistantServer::medium, std::nullopt);
    // Pumping until the marker's own failure arrives gives the earlier reply time to be delivered.
    // A callback that still reached for the destroyed conversation, or ended its work a second
    // time, would do so in here.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! marker->isDescriptionPending(); }));
    EXPECT_FALSE (s.isBusy());
}
