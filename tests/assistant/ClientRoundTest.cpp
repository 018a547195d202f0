/*
 * Checks a single round through its whole life: made locally, as a loading placeholder or from a
 * service record, then updated, described, written as JSON and destroyed. Service records are
 * parsed from JSON text into a Round and turned into a ClientRound that belongs to a server. The
 * server supplies the model cache for names and counts open description requests as work. The
 * tests with requests run signed out, so the requests fail, and they pump messages until that
 * failure has been delivered.
 */
#include "assistant/ClientRound.h"

#include "assistant/ServerFixture.h"

using namespace oq;
using oqtest::json;

namespace
{
    using ClientRoundTest = oqtest::ServerFixture;

    std::shared_ptr<Round> serviceRound (const char* text)
    {
        return Round::fromVar (json (text));
    }

    // Counts callbacks without looking at the round, which is enough to tell one notification from
    // none or two.
    struct CountingListener : ClientRound::Listener
    {
        void roundChanged (ClientRound*) override { ++calls; }
        int calls = 0;
    };
} // namespace

TEST_F (ClientRoundTest, rolesFromTheServiceAndTheirNames)
{
    struct Case
    {
        const char* text;
        ClientRound::Role role;
    };

    // Text that names no role, or differs in case, falls back to system and not to unknown. The
    // unknown role is therefore left to mark a placeholder whose content has not arrived.
    for (const auto& c : { Case { "system", ClientRound::Role::system },
                           Case { "user", ClientRound::Role::user },
                           Case { "assistant", ClientRound::Role::assistant },
                           Case { "Assistant", ClientRound::Role::system },
                           Case { "moderator", ClientRound::Role::system },
                           Case { "", ClientRound::Role::system } })
        EXPECT_EQ (ClientRound::roleFromText (c.text), c.role) << c.text;

    EXPECT_EQ (ClientRound::roleName (ClientRound::Role::unknown), "unkown");
    EXPECT_EQ (ClientRound::roleName (ClientRound::Role::system), "system");
    EXPECT_EQ (ClientRound::roleName (ClientRound::Role::user), "user");
    EXPECT_EQ (ClientRound::roleName (ClientRound::Role::assistant), "assistant");
}

TEST_F (ClientRoundTest, localIdsAreDistinctVersion4UuidsIn32LowerCaseDigits)
{
    const auto first = ClientRound::makeLocalId();
    const auto second = ClientRound::makeLocalId();

    EXPECT_NE (first, second);

    for (const auto& id : { first, second })
    {
        EXPECT_EQ (id.length(), 32) << id;
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
        // The 32 digits are a UUID without its hyphens, grouped 8-4-4-4-12. Index 12 starts the
        // third group and holds the version, 4. Index 16 starts the fourth and holds the variant,
        // whose top two bits are 10, which leaves 8, 9, a or b.
        EXPECT_EQ (id[12], '4') << id;
        EXPECT_TRUE (juce::String ("89ab").containsChar (id[16])) << id;
    }
}

TEST_F (ClientRoundTest, theJsonFormOfEachKindOfRound)
{
    auto& s = makeServer();

    struct Case
    {
        const char* name;
        std::shared_ptr<ClientRound> round;
        // Local ids are random, so the expected text begins after the id and the loop puts the
        // real one in front. The comparison is by text, which pins the key order too: settings
        // written as b, a must come out as b, a. Missing settings appear as null, and the
        // service's "intent" is not part of the form.
        std::string expectedAfterId;
    };

    const Case cases[] {
        { "systemGreeting", ClientRound::createLocal (s, ClientRound::Role::system, {}, json (R"({"b": 1, "a": [true]})"), "Hi"),
          R"("parentRoundId": "", "role": "system", "prompt": "", "settings": {"b": 1, "a": [true]}, "description": "Hi"})" },
        { "generating", ClientRound::createLocal (s, ClientRound::Role::assistant, "brighter", {}, "*generating settings"),
          R"("parentRoundId": "", "role": "assistant", "prompt": "brighter", "settings": null, "description": "*generating settings"})" },
        { "loadingPlaceholder", ClientRound::createLoading (s, "r9"),
          R"("parentRoundId": "", "role": "unkown", "prompt": "", "settings": null, "description": "loading"})" },
        { "fromTheService",
          ClientRound::fromServer (s, serviceRound (R"({"id": "r2", "parentRoundId": "r1", "role": "user", "prompt": "p", "settings": {"x": 2}, "description": "d", "intent": "modify"})"), std::nullopt),
          R"("parentRoundId": "r1", "role": "user", "prompt": "p", "settings": {"x": 2}, "description": "d"})" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::JSON::toString (c.round->toVar(), true).toStdString(),
                   "{\"id\": \"" + c.round->getId().toStdString() + "\", " + c.expectedAfterId)
            << c.name;
}

TEST_F (ClientRoundTest, theJsonFormSharesTheSettings)
{
    auto& s = makeServer();
    const auto settings = json (R"({"gain": 1})");
    const auto round = ClientRound::createLocal (s, ClientRound::Role::user, {}, settings, {});

    // Compares addresses, not contents. Neither createLocal nor toVar copies the settings object,
    // so changing it through the JSON form would change the round as well; a caller that wants to
    // edit it must clone it first.
    EXPECT_EQ (round->toVar()["settings"].getDynamicObject(), settings.getDynamicObject());
}

TEST_F (ClientRoundTest, modelNamesComeFromTheModelCache)
{
    auto& s = makeServer();
    // The name shown is what follows the last slash: "vendor/family/model-x" gives "model-x",
    // "plain" has no slash and stays whole, and "trail/" gives an empty name.
    api->modelCache->insertObjects ({ Model::fromVar (json (R"({"id": 1, "name": "vendor/family/model-x"})")),
                                      Model::fromVar (json (R"({"id": 2, "name": "plain"})")),
                                      Model::fromVar (json (R"({"id": 3, "name": "trail/"})")) });

    struct Case
    {
        const char* round;
        ModelNames expected;
    };

    // A model id that is absent and one that the cache does not hold, such as 99, both give an
    // empty name and no error. The three names are independent, so one failed lookup leaves the
    // others intact.
    const Case cases[] {
        { R"({"id": "a"})", { "", "", "" } },
        { R"({"id": "a", "orchestratorModelId": 1, "workerModelId": 2, "descriptionModelId": 3})", { "model-x", "plain", "" } },
        { R"({"id": "a", "orchestratorModelId": 99, "workerModelId": 1})", { "", "model-x", "" } },
        { R"({"id": "a", "descriptionModelId": 2})", { "", "", "plain" } },
    };

    for (const auto& c : cases)
    {
        const auto names = modelNamesFor (*api, *serviceRound (c.round));
        EXPECT_EQ (names.orchestrator, c.expected.orchestrator) << c.round;
        EXPECT_EQ (names.worker, c.expected.worker) << c.round;
        EXPECT_EQ (names.description, c.expected.description) << c.round;
    }

    // The cache is filled before the round is made, and the round then reports the same shortened
    // name as the direct call.
    const auto round = ClientRound::fromServer (s, serviceRound (R"({"id": "a", "role": "assistant", "workerModelId": 1})"), std::nullopt);
    EXPECT_EQ (round->getModelNames().worker, "model-x");
}

TEST_F (ClientRoundTest, localDescriptionsChangeOnlyRoundsWithoutAParent)
{
    auto& s = makeServer();
    auto local = ClientRound::createLocal (s, ClientRound::Role::system, {}, {}, "old");
    auto service = ClientRound::fromServer (s, serviceRound (R"({"id": "r2", "parentRoundId": "r1", "description": "old"})"), std::nullopt);

    CountingListener onLocal, onService;
    local->addListener (&onLocal);
    // Registering the same listener again must not double its callbacks, which the count of 1
    // below proves.
    local->addListener (&onLocal);
    service->addListener (&onService);

    local->setLocalDescription ("new");
    // The round has the parent "r1", so the call is ignored: the text stays "old" and listeners
    // hear nothing.
    service->setLocalDescription ("new");

    EXPECT_EQ (local->getDescription(), "new");
    EXPECT_EQ (onLocal.calls, 1) << "a second registration is ignored";
    EXPECT_EQ (service->getDescription(), "old");
    EXPECT_EQ (onService.calls, 0);

    local->removeListener (&onLocal);
    service->removeListener (&onService);
}

TEST_F (ClientRoundTest, aPlaceholderTurnsIntoTheRoundInPlace)
{
    auto& s = makeServer();
    auto round = ClientRound::createLoading (s, "r5");
    EXPECT_EQ (round->getRole(), ClientRound::Role::unknown);
    EXPECT_FALSE (round->hasSettings());
    EXPECT_TRUE (round->isLocal());

    CountingListener listener;
    round->addListener (&listener);
    // The update fills the existing object, so pointers and listeners that were attached to the
    // placeholder stay valid. The id is kept as "r5" even though the record says "other", since
    // the cache and the conversation find the round by it. All fields change under a single
    // callback, and the round stops being local.
    round->updateFromServer (*serviceRound (R"({"id": "other", "parentRoundId": "r4", "role": "assistant", "prompt": "p", "settings": {"a": 1}, "description": "done"})"));

    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (round->getId(), "r5");
    EXPECT_EQ (round->getRole(), ClientRound::Role::assistant);
    EXPECT_EQ (round->getPrompt(), "p");
    EXPECT_EQ (round->getDescription(), "done");
    EXPECT_TRUE (round->hasSettings());
    EXPECT_FALSE (round->isLocal());
    EXPECT_FALSE (round->getPlan().has_value());

    round->removeListener (&listener);
}

TEST_F (ClientRoundTest, aRoundFromTheServiceKeepsThePlanItCameWith)
{
    auto& s = makeServer();
    const ClientRound::Plan plan (std::vector<std::shared_ptr<PlanEntry>> { PlanEntry::fromVar (json (R"({"section": "s", "parameters": ["gain"]})")) });

    // The plan is handed over beside the record, not read from it. A round made with std::nullopt,
    // or filled by updateFromServer, has none.
    const auto round = ClientRound::fromServer (s, serviceRound (R"({"id": "r1", "role": "assistant"})"), plan);

    ASSERT_TRUE (round->getPlan().has_value());
    ASSERT_EQ (round->getPlan()->size(), 1u);
    EXPECT_EQ (round->getPlan()->front()->section, "s");
}

TEST_F (ClientRoundTest, aDescriptionRequestKeepsTheServerBusyUntilItEnds)
{
    auto& s = makeServer();
    auto round = ClientRound::createLocal (s, ClientRound::Role::assistant, "p", {}, {});

    round->generateDescription (AssistantServer::high, std::nullopt);
    // A second request may start while the first is still open, so pending has to cover both and
    // must not end with whichever fails first.
    round->generateDescription (AssistantServer::low, 3);

    EXPECT_TRUE (round->isDescriptionPending());
    EXPECT_TRUE (s.isBusy());

    // Signed out, both requests fail; the server stays busy as long as one is pending.
    auto idleWhilePending = false;
    ASSERT_TRUE (oqtest::pumpUntil ([&]
    {
        // The predicate runs again and again while messages are pumped, so a bad state could come
        // and go unseen. The flag stays set once the server has been seen idle with a request
        // still pending, and is checked after the loop.
        idleWhilePending = idleWhilePending || (! s.isBusy() && round->isDescriptionPending());
        return ! s.isBusy();
    }));
    EXPECT_FALSE (idleWhilePending);
    EXPECT_FALSE (round->isDescriptionPending());
    EXPECT_FALSE (round->getError().isEmpty());
}

TEST_F (ClientRoundTest, aRoundThatDiesWithARequestInFlightLeavesNothingBehind)
{
    auto& s = makeServer();
    auto round = ClientRound::createLocal (s, ClientRound::Role::assistant, "p", {}, {});
    round->generateDescription (AssistantServer::medium, std::nullopt);
    ASSERT_TRUE (s.isBusy());

    // This pointer is the round's owner, so the reset destroys it with the request open. The
    // server must be idle at once, without waiting for the reply, or it would stay busy for a
    // round that can no longer report back.
    round.reset();
    EXPECT_FALSE (s.isBusy());

    // A later request's failure arrives after the gone round's.
    auto marker = ClientRound::createLocal (s, ClientRound::Role::assistant, "p", {}, {});
    marker->generateDescription (AssistantServer::medium, std::nullopt);
    // Waiting for the marker gives the dead round's reply time to arrive. The server being idle
    // afterwards shows that the late reply neither left work open nor disturbed the marker's own.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! marker->isDescriptionPending(); }));
    EXPECT_FALSE (s.isBusy());
}
