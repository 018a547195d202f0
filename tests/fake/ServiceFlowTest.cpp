/*
 * Takes the fake assistant service, without scripts, through the flows of a client: creating
 * conversations, posting and describing rounds, listing, copying and uploading datasets. Shared
 * helpers build the JSON bodies, check the status and return the parsed reply, and ids taken from
 * one reply go into the next request. The server keeps what was created, so the order of calls
 * within a test matters, while each test begins with a server of its own. The later tests cover
 * refused input, encoded paths, a base path and listings that start with canned conversations.
 */
#include "FakeServices.h"
#include "HttpTestClient.h"

#include <gtest/gtest.h>

#include <regex>

using namespace oqfake;
using namespace oqfake::test;

namespace
{
    // The two adjacent literals join into one JSON text. Just cutoff and resonance are numbers,
    // each with a range from 0 to 1, while mode is a string without a range; tests below rely on
    // this when they check which parameters an answer changes.
    const char* const schemaJson = R"({"type":"object","properties":{"cutoff":{"type":"number","minimum":0,"maximum":1},)"
                                   R"("resonance":{"type":"number","minimum":0,"maximum":1},"mode":{"type":"string"}}})";

    bool isServiceId (const std::string& id)
    {
        // regex_match has to cover the whole text, so an id is exactly 32 lowercase hexadecimal
        // digits, without dashes.
        return std::regex_match (id, std::regex ("[0-9a-f]{32}"));
    }

    class ServiceFlowTest : public ::testing::Test
    {
    protected:
        FakeServices services;

        void SetUp() override { ASSERT_TRUE (services.start()); }

        // Sends one request and returns the parsed reply. A GET with an empty body is sent without
        // one; any other method goes through withBody even when the text is empty. A wrong status
        // is reported without stopping, because GoogleTest's fatal checks cannot be used in a
        // function that returns a value, so callers must guard their own indexed reads.
        Json request (const std::string& method, const std::string& path, const std::string& body, long expectedStatus)
        {
            const auto call = body.empty() && method == "GET" ? HttpCall::get (services.baseUrl() + path)
                                                              : HttpCall::withBody (method, services.baseUrl() + path, body);
            const auto result = perform (call);
            EXPECT_EQ (result.status, expectedStatus) << method << " " << path << " -> " << result.body;
            return result.json();
        }

        // The values are pasted into the JSON without escaping, so they must not contain quotes or
        // backslashes. The product goes into both the path and the body because the service
        // refuses a mismatch, and the name must not be empty. The digest is sent as schemaHash and
        // is what the listing later filters by. Every conversation starts with cutoff 0.5,
        // resonance 0.3 and mode lp, which later tests use as the values before a change.
        Json createConversation (const std::string& product, const std::string& name, const std::string& digest = "abc123")
        {
            return request ("POST", "/products/" + product + "/conversations",
                            std::string (R"({"productId": ")") + product + R"(", "schema": )" + schemaJson + R"(, "schemaHash": ")" + digest
                                + R"(", "systemMessage": "Be helpful", "name": ")" + name
                                + R"(", "prompt": "", "settings": {"cutoff": 0.5, "resonance": 0.3, "mode": "lp"}, "welcomeMessage": "Hi"})",
                            201);
        }

        /** The generating round that ends every post of a prompt, as the client writes it. */
        static std::string placeholder (const std::string& prompt)
        {
            // The fixed id and the empty parent do no harm when this is posted several times: the
            // service gives the round a new id and links it itself. The prompt is pasted in
            // without escaping.
            return R"({"id": "22222222222222222222222222222222", "parentRoundId": "", "role": "assistant", "prompt": ")" + prompt
                 + R"(", "settings": null, "description": "*generating settings"})";
        }

        // The outer parentRoundId says where the new rounds are attached. In a new conversation an
        // empty one leads to the system round.
        static std::string postBody (const std::string& parentRoundId, const std::string& prompt)
        {
            return R"({"parentRoundId": ")" + parentRoundId + R"(", "rounds": [)" + placeholder (prompt) + "]}";
        }
    };
} // namespace

TEST_F (ServiceFlowTest, ModelsCarryTheDefaultIds)
{
    const auto reply = request ("GET", "/models?productId=p", "", 200);
    ASSERT_TRUE (reply["models"].isArray());
    // Reading the first element of an empty list would be undefined, so this check has to stop the
    // test.
    ASSERT_FALSE (reply["models"].elements().empty());
    // find returns an index, so 4 means that exactly four characters stand before the first slash.
    EXPECT_EQ (reply["models"].elements()[0]["name"].asString().find ('/'), 4u);
    EXPECT_EQ (reply["orchestratorModelId"].asNumber(), 1);
    EXPECT_EQ (reply["workerModelId"].asNumber(), 2);
    EXPECT_EQ (reply["descriptionModelId"].asNumber(), 3);

    EXPECT_FALSE (reply["models"].elements()[0].has ("parentModelId")) << "a model without a parent has no such key";
    EXPECT_EQ (reply["models"].elements()[1]["parentModelId"].asNumber(), 1);

    EXPECT_EQ (request ("GET", "/models", "", 400)["message"].asString(), "productId is required");
}

TEST_F (ServiceFlowTest, CreatedConversationStartsWithItsSystemRound)
{
    const auto reply = createConversation ("p1", "Warm pad");
    const auto& conversation = reply["conversation"];
    const auto& systemRound = reply["systemRound"];

    EXPECT_TRUE (isServiceId (conversation["id"].asString()));
    EXPECT_EQ (conversation["name"].asString(), "Warm pad");
    // The new conversation already holds one round, the system round, and lists it by the same id
    // that the reply gives separately.
    EXPECT_EQ (conversation["roundIds"], Json::array ({ systemRound["id"] }));
    EXPECT_TRUE (std::regex_match (conversation["modifiedAt"].asString(), std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    EXPECT_EQ (systemRound["role"].asString(), "system");
    // Both sides are parsed JSON, so spacing in the text does not matter.
    EXPECT_EQ (systemRound["settings"], Json::parse (R"({"cutoff": 0.5, "resonance": 0.3, "mode": "lp"})"));

    // Fetching it again shows that the conversation was stored, and that the reply to the POST
    // matches what is kept.
    const auto fetched = request ("GET", "/conversations/" + conversation["id"].asString(), "", 200);
    EXPECT_EQ (fetched["conversation"], conversation);
}

TEST_F (ServiceFlowTest, PostedRoundsAreStoredAndAnsweredByAnAssistantRound)
{
    const auto created = createConversation ("p1", "Warm pad");
    const auto conversationId = created["conversation"]["id"].asString();
    const auto systemRoundId = created["systemRound"]["id"].asString();

    // A round of the user's own changes, then the generating round with the prompt.
    const std::string userModifications = R"({"id": "11111111111111111111111111111111", "parentRoundId": "", "role": "user", "prompt": "",)"
                                          R"( "settings": {"cutoff": 0.9, "resonance": 0.3, "mode": "lp"}, "description": "*user modifications:*\ncutoff"})";
    // The outer parent places the first round after the system round, and the second follows the
    // first although both were sent with an empty parent. The model ids 4 and 5 differ from the
    // defaults 1 and 2, so the checks below can tell that they were taken from this request.
    const auto reply = request ("POST", "/conversations/" + conversationId + "/rounds",
                                R"({"parentRoundId": ")" + systemRoundId + R"(", "rounds": [)" + userModifications + ", " + placeholder ("more resonance")
                                    + R"(], "orchestratorModelId": 4, "workerModelId": 5})",
                                201);

    const auto& rounds = reply["rounds"].elements();
    // The count must be right before both rounds are read by index.
    ASSERT_EQ (rounds.size(), 2u);
    const auto& user = rounds[0];
    const auto& assistant = rounds[1];

    EXPECT_TRUE (isServiceId (user["id"].asString()));
    EXPECT_NE (user["id"].asString(), "11111111111111111111111111111111") << "the service gives new ids";
    EXPECT_EQ (user["parentRoundId"].asString(), systemRoundId);
    EXPECT_EQ (user["role"].asString(), "user");
    EXPECT_EQ (user["description"].asString(), "*user modifications:*\ncutoff");
    EXPECT_EQ (assistant["parentRoundId"], user["id"]);
    EXPECT_EQ (assistant["role"].asString(), "assistant");
    EXPECT_EQ (assistant["prompt"].asString(), "more resonance");
    // The comparison is with 0.3, the resonance in the user's round just before, because the
    // answer builds on that round's settings.
    EXPECT_GT (assistant["settings"]["resonance"].asNumber(), 0.3) << "the parameter the prompt names moves the way it asks";
    EXPECT_EQ (assistant["description"].asString(), "");
    EXPECT_EQ (assistant["orchestratorModelId"].asNumber(), 4);
    EXPECT_EQ (assistant["workerModelId"].asNumber(), 5);
    // The description is empty and names no model at this point; a later PATCH of the round
    // supplies both.
    EXPECT_FALSE (assistant.has ("descriptionModelId"));
    EXPECT_EQ (assistant["settings"]["mode"].asString(), "lp");
    EXPECT_NE (assistant["settings"], user["settings"]);

    ASSERT_TRUE (reply["plan"].isArray());
    ASSERT_EQ (reply["plan"].elements().size(), 1u);
    const auto& parameters = reply["plan"].elements()[0]["parameters"];
    ASSERT_TRUE (parameters.isArray());

    // The plan may name just the two numeric parameters of the schema. Each value the answer gives
    // them must stay within the schema's range of 0 to 1.
    for (auto& name : parameters.elements())
    {
        EXPECT_TRUE (name.asString() == "cutoff" || name.asString() == "resonance") << name.dump();
        const double value = assistant["settings"][name.asString()].asNumber();
        EXPECT_GE (value, 0.0);
        EXPECT_LE (value, 1.0);
    }

    // The member is copied out, since the reply is a temporary that ends with this statement.
    const auto conversation = request ("GET", "/conversations/" + conversationId, "", 200)["conversation"];
    // The list holds the ids the service gave, in the order system, user, assistant, and not those
    // sent by the client.
    EXPECT_EQ (conversation["roundIds"], Json::array ({ systemRoundId, user["id"], assistant["id"] }));
}

TEST_F (ServiceFlowTest, ModelIdsDefaultToTheCatalogue)
{
    const auto created = createConversation ("p1", "c");
    const auto reply = request ("POST", "/conversations/" + created["conversation"]["id"].asString() + "/rounds",
                                postBody ("", "x"), 201);
    const auto& assistant = reply["rounds"].elements().back();
    // These are the same default ids that the models request reports.
    EXPECT_EQ (assistant["orchestratorModelId"].asNumber(), 1);
    EXPECT_EQ (assistant["workerModelId"].asNumber(), 2);
    // The post had an empty parent, and the system round was the last one in the conversation.
    EXPECT_EQ (assistant["parentRoundId"].asString(), created["systemRound"]["id"].asString());
}

TEST_F (ServiceFlowTest, RoundsWithoutAPlaceholderAreOnlyStored)
{
    const auto created = createConversation ("p1", "c");
    const auto reply = request ("POST", "/conversations/" + created["conversation"]["id"].asString() + "/rounds",
                                R"({"parentRoundId": "", "rounds": [{"id": "a", "parentRoundId": "", "role": "assistant", "prompt": "", "settings": {"cutoff": 1}, "description": "manual"}]})",
                                201);
    // One round in and one round out would also be the count for a generated answer. The kept
    // description and the empty plan are what show that the round was just stored. The plan is an
    // empty array, not a missing member.
    ASSERT_EQ (reply["rounds"].elements().size(), 1u);
    EXPECT_EQ (reply["rounds"].elements()[0]["description"].asString(), "manual");
    EXPECT_EQ (reply["plan"], Json::array());
}

TEST_F (ServiceFlowTest, ParentInTheMiddleBranchesTheConversation)
{
    const auto created = createConversation ("p1", "c");
    const auto id = created["conversation"]["id"].asString();
    const auto systemRoundId = created["systemRound"]["id"].asString();
    // Both posts name the system round as parent. The first appends the round for x; the second
    // starts again from the same point.
    request ("POST", "/conversations/" + id + "/rounds", postBody (systemRoundId, "x"), 201);
    const auto branch = request ("POST", "/conversations/" + id + "/rounds", postBody (systemRoundId, "y"), 201)["rounds"].elements();

    const auto roundIds = request ("GET", "/conversations/" + id, "", 200)["conversation"]["roundIds"];
    // The conversation now lists the system round and the round for y. The round for x has dropped
    // out of the list because it came after the chosen parent.
    EXPECT_EQ (roundIds, Json::array ({ systemRoundId, branch[0]["id"] }));
}

TEST_F (ServiceFlowTest, PatchFillsAMarkdownDescription)
{
    const auto created = createConversation ("p1", "c");
    const auto posted = request ("POST", "/conversations/" + created["conversation"]["id"].asString() + "/rounds",
                                 postBody ("", "darker"), 201);
    const auto roundId = posted["rounds"].elements().back()["id"].asString();

    // Changing a round with PATCH is what produces its description. The request chooses a high
    // verbosity and a model other than the default.
    const auto described = request ("PATCH", "/rounds/" + roundId, R"({"verbosity": "high", "descriptionModelId": 4})", 200)["round"];
    const auto description = described["description"].asString();
    EXPECT_EQ (described["id"].asString(), roundId);
    // The text must open with a heading; the next checks look for a bold list item and for the
    // prompt itself.
    EXPECT_EQ (description.rfind ("## ", 0), 0u) << description;
    EXPECT_NE (description.find ("\n- **"), std::string::npos) << description;
    EXPECT_NE (description.find ("darker"), std::string::npos) << description;
    EXPECT_EQ (described["descriptionModelId"].asNumber(), 4);

    // This has to come before the PATCH requests below, since each of them replaces the stored
    // description.
    const auto fetched = request ("GET", "/rounds/" + roundId, "", 200)["round"];
    EXPECT_EQ (fetched["description"].asString(), description);

    const auto brief = request ("PATCH", "/rounds/" + roundId, "{}", 200)["round"];
    // The round was described with model 4 before, but an empty body brings back the default 3, so
    // the earlier choice is not remembered.
    EXPECT_EQ (brief["descriptionModelId"].asNumber(), 3);
    // Low verbosity must give a shorter text than the high verbosity description kept from above.
    EXPECT_LT (request ("PATCH", "/rounds/" + roundId, R"({"verbosity": "low"})", 200)["round"]["description"].asString().size(),
               description.size());
}

TEST_F (ServiceFlowTest, CannedPromptsGetTheirAnswerAndReasonAndABitLessTakesBackHalfOfTheLastChange)
{
    const auto created = createConversation ("p1", "c");
    const auto conversationId = created["conversation"]["id"].asString();
    const auto systemRoundId = created["systemRound"]["id"].asString();

    // The parent is passed in so that a post can continue from the latest answer or branch off
    // from the system round again.
    const auto post = [&] (const std::string& parent, const std::string& prompt)
    { return request ("POST", "/conversations/" + conversationId + "/rounds", postBody (parent, prompt), 201); };

    // Letter case, spaces and a final full stop do not matter.
    const auto pad = post (systemRoundId, "  make it a WARM, slow pad. ");
    const auto& padRound = pad["rounds"].elements().back();
    // The answer lowers cutoff from 0.5 to 0.35 and adds attack, release and drive, which the
    // conversation did not have at first. Resonance and mode are carried over unchanged, so they
    // do not appear in the plan checked below.
    EXPECT_EQ (padRound["settings"], Json::object ({ { "cutoff", 0.35 }, { "resonance", 0.3 }, { "mode", "lp" }, { "attack", 0.6 },
                                                     { "release", 0.75 }, { "drive", 0.1 } }));
    ASSERT_EQ (pad["plan"].elements().size(), 1u);
    EXPECT_EQ (pad["plan"].elements()[0]["parameters"], Json::array ({ "cutoff", "attack", "release", "drive" }));

    const auto padDescription = request ("PATCH", "/rounds/" + padRound["id"].asString(), "{}", 200)["round"]["description"].asString();
    // The line gives the value before and after: 0.5 comes from the system round and 0.35 from the
    // answer.
    EXPECT_NE (padDescription.find ("- **cutoff**: 0.5 \xe2\x86\x92 0.35\n"), std::string::npos) << padDescription;
    // The position in the canned list matters: entry 0 belongs to the pad prompt and entry 1, used
    // further down, to the request for a bit less.
    EXPECT_NE (padDescription.find (canned::answers()[0].reason), std::string::npos) << padDescription;

    // Only what the answer before moved from a number goes half way back: cutoff 0.35 -> 0.425.
    const auto less = post (padRound["id"].asString(), canned::aBitLessPrompt);
    const auto& lessRound = less["rounds"].elements().back();
    // The midpoint is (0.5 + 0.35) / 2 = 0.425. Attack, release and drive had no number before the
    // pad answer, so there is nothing to go back to and they keep their values.
    auto expected = padRound["settings"];
    expected.set ("cutoff", 0.425);
    EXPECT_EQ (lessRound["settings"], expected);
    EXPECT_EQ (less["plan"].elements()[0]["parameters"], Json::array ({ "cutoff" }));

    const auto lessDescription = request ("PATCH", "/rounds/" + lessRound["id"].asString(), "{}", 200)["round"]["description"].asString();
    EXPECT_NE (lessDescription.find (canned::answers()[1].reason), std::string::npos) << lessDescription;

    // Right after the system round there is no answer to take back.
    const auto first = post (systemRoundId, canned::aBitLessPrompt);
    // This post branches off at the system round, so the earlier answers do not count. The
    // settings stay as they were and the plan is empty.
    EXPECT_EQ (first["rounds"].elements().back()["settings"], created["systemRound"]["settings"]);
    EXPECT_EQ (first["plan"], Json::array());
}

TEST_F (ServiceFlowTest, ListingIsNewestFirstAndPagesWithUnreservedLinks)
{
    std::vector<std::string> created;

    for (int i = 0; i < 5; ++i)
        created.push_back (createConversation ("p1", "c" + std::to_string (i))["conversation"]["id"].asString());

    // These two differ in digest or product alone and must not turn up in the listing for p1 and
    // abc123.
    createConversation ("p1", "other digest", "ffff");
    createConversation ("p2", "other product");

    std::vector<std::string> listed;
    std::string link;
    int pages = 0;

    // Each reply carries the link to the next page, and an empty link ends the loop. The limit of
    // 10 keeps a link that never runs out from looping for good.
    do
    {
        const auto page = request ("GET", "/products/p1/conversations?digest=abc123&count=2" + (link.empty() ? "" : "&link=" + link), "", 200);
        link = page["link"].asString();
        // The link is put into the next query without encoding, so it may hold just characters
        // that need none in a URL. The star also accepts the empty link of the last page.
        EXPECT_TRUE (std::regex_match (link, std::regex ("[A-Za-z0-9._~-]*"))) << link;

        for (auto& c : page["conversations"].elements())
            listed.push_back (c["id"].asString());

        ++pages;
    } while (! link.empty() && pages < 10);

    // Five conversations at two a page make pages of 2, 2 and 1.
    EXPECT_EQ (pages, 3);
    // The ids were collected in order of creation, so reading them backwards gives the newest
    // first.
    EXPECT_EQ (listed, std::vector<std::string> (created.rbegin(), created.rend()));
}

TEST_F (ServiceFlowTest, PostingRoundsMovesAConversationToTheFront)
{
    const auto older = createConversation ("p1", "older")["conversation"]["id"].asString();
    createConversation ("p1", "newer");
    // The post is what changes the order: until then the conversation created second would be
    // listed first.
    request ("POST", "/conversations/" + older + "/rounds", postBody ("", "x"), 201);

    const auto page = request ("GET", "/products/p1/conversations?digest=abc123&count=20", "", 200);
    EXPECT_EQ (page["conversations"].elements()[0]["id"].asString(), older);
    // Both conversations fit within the count of 20, so there is no next page to link to.
    EXPECT_EQ (page["link"].asString(), "");
}

TEST_F (ServiceFlowTest, ListingRejectsBadQueries)
{
    struct Case
    {
        std::string query;
        long status;
    };

    // The digest is required and the count may be left out, but a given count must be a number
    // above zero. A link must be one the service knows, while an empty one is accepted like none.
    // No conversation exists in this test, so 200 means that the query was accepted, not that
    // something was found.
    const std::vector<Case> cases { { "digest=abc123", 200 },
                                    { "count=2", 400 },
                                    { "digest=abc123&count=0", 400 },
                                    { "digest=abc123&count=x", 400 },
                                    { "digest=abc123&count=2&link=after.unknown", 400 },
                                    { "digest=abc123&count=2&link=", 200 } };

    for (auto& c : cases)
    {
        const auto result = perform (HttpCall::get (services.baseUrl() + "/products/p1/conversations?" + c.query));
        EXPECT_EQ (result.status, c.status) << c.query;

        if (c.status != 200)
        {
            EXPECT_TRUE (result.json()["message"].isString()) << c.query;
        }
    }
}

TEST_F (ServiceFlowTest, ConversationWithHeadCopiesTheRoundsUpToTheHead)
{
    const auto created = createConversation ("p1", "source");
    const auto id = created["conversation"]["id"].asString();
    const auto rounds = request ("POST", "/conversations/" + id + "/rounds", postBody ("", "x"), 201)["rounds"].elements();
    // The copy is made from a round, not from a conversation, so the id of the round to end with
    // is all the request needs.
    const auto head = rounds[0]["id"].asString();

    const auto copy = request ("POST", "/rounds/" + head + "/conversations", R"({"name": "fork"})", 201)["conversation"];
    EXPECT_NE (copy["id"].asString(), id);
    EXPECT_EQ (copy["name"].asString(), "fork");
    // The copy has a new id of its own but lists the same round ids as the source, from the system
    // round up to the head.
    EXPECT_EQ (copy["roundIds"], Json::array ({ created["systemRound"]["id"], Json (head) }));

    // An empty name takes over the name of the source. The member itself must be sent, as a body
    // without it is refused in a test below.
    const auto unnamed = request ("POST", "/rounds/" + head + "/conversations", R"({"name": ""})", 201)["conversation"];
    EXPECT_EQ (unnamed["name"].asString(), "source");

    request ("POST", "/rounds/nope/conversations", R"({"name": ""})", 404);
}

TEST_F (ServiceFlowTest, DatasetUploadGoesToTheSignedAddress)
{
    const auto dataset = request ("POST", "/products/p1/datasets",
                                  R"({"name": "Pads", "description": "", "schema": {}, "schemaHash": "abc123"})", 201);
    const auto id = dataset["id"].asString();
    EXPECT_TRUE (isServiceId (id));
    EXPECT_EQ (dataset["user_id"].asString(), canned::userName);
    EXPECT_EQ (dataset["product_id"].asString(), "p1");
    EXPECT_EQ (dataset["name"].asString(), "Pads");

    const auto url = dataset["url"].asString();
    // The address is the server's own upload path with the dataset id, followed by a signature;
    // the position 0 makes this a starts-with test.
    EXPECT_EQ (url.rfind (services.baseUrl() + "/upload/" + id + "?sig=", 0), 0u) << url;

    const std::string content = "[\r\n  {\r\n    \"name\": \"a\"\r\n  }\r\n]";
    // The id is right and just the signature is wrong, so the 403 comes from the signature. The
    // check after it makes sure that the refused content was not stored.
    const auto wrongSignature = perform (HttpCall::withBody ("PUT", services.baseUrl() + "/upload/" + id + "?sig=forged", content, ""));
    EXPECT_EQ (wrongSignature.status, 403);
    EXPECT_FALSE (services.assistant().dataset (id)->uploadedContent);

    const auto upload = perform (HttpCall::withBody ("PUT", url, content, "application/x-www-form-urlencoded"));
    EXPECT_EQ (upload.status, 200);
    // The content has line breaks and indentation, so equality shows that the bytes are kept as
    // sent and not parsed and written anew.
    EXPECT_EQ (services.assistant().dataset (id)->uploadedContent, content);

    // An unknown dataset gives 404, not the 403 of a wrong signature.
    EXPECT_EQ (perform (HttpCall::withBody ("PUT", services.baseUrl() + "/upload/unknown?sig=x", "[]", "")).status, 404);
}

TEST_F (ServiceFlowTest, UploadQueryCanBeChosenVerbatim)
{
    // The query must be set before the dataset is created, as its address is taken from that
    // reply. The text has an escaped plus, a plain plus and an empty value, which would change if
    // the query were decoded and built again.
    services.assistant().setUploadQuery ("sig=a%2Bb&x=&y=c+d");
    const auto dataset = request ("POST", "/products/p1/datasets", R"({"name": "n", "description": "d", "schema": {}, "schemaHash": "h"})", 201);
    const auto url = dataset["url"].asString();
    EXPECT_EQ (url, services.baseUrl() + "/upload/" + dataset["id"].asString() + "?sig=a%2Bb&x=&y=c+d");
    // The same text must also be accepted as the signature when the upload comes in.
    EXPECT_EQ (perform (HttpCall::withBody ("PUT", url, "[]", "")).status, 200);
}

TEST_F (ServiceFlowTest, FailuresAreJsonMessages)
{
    struct Case
    {
        std::string method;
        std::string path;
        std::string body;
        long status;
    };

    // Text that is not JSON and JSON that is not an object are both refused with 400. A known path
    // with the wrong method gives 405, while an unknown path gives 404.
    const std::vector<Case> cases { { "GET", "/conversations/unknown", "", 404 },
                                    { "GET", "/rounds/unknown", "", 404 },
                                    { "PATCH", "/rounds/unknown", "{}", 404 },
                                    { "POST", "/conversations/unknown/rounds", R"({"parentRoundId": "", "rounds": []})", 404 },
                                    { "POST", "/products/p1/conversations", "not json", 400 },
                                    { "POST", "/products/p1/conversations", "[]", 400 },
                                    { "DELETE", "/models", "", 405 },
                                    { "GET", "/nowhere", "", 404 } };

    for (auto& c : cases)
    {
        const auto result = perform (c.body.empty() && c.method == "GET" ? HttpCall::get (services.baseUrl() + c.path)
                                                                         : HttpCall::withBody (c.method, services.baseUrl() + c.path, c.body));
        EXPECT_EQ (result.status, c.status) << c.method << " " << c.path;
        // Clients read the reason from this member, so each failure needs it, including those
        // where no route fits.
        EXPECT_TRUE (result.json()["message"].isString()) << c.method << " " << c.path << ": " << result.body;
    }
}

TEST_F (ServiceFlowTest, BodiesLackingWhatTheClientAlwaysSendsAreRefused)
{
    const auto created = createConversation ("p1", "c");
    const auto rounds = "/conversations/" + created["conversation"]["id"].asString() + "/rounds";
    const auto systemRound = "/rounds/" + created["systemRound"]["id"].asString();
    // The text is left open on purpose: each row that uses it adds the remaining members and the
    // closing brace.
    const std::string conversation = R"({"productId": "p1", "schema": {}, "schemaHash": "h", "systemMessage": "s", )";

    struct Case
    {
        std::string method;
        std::string path;
        std::string body;
        std::string message;
    };

    // Each row has one thing wrong, so the expected message shows which check refused it. The
    // third conversation row is complete, but its body says p1 while the path says p2. A parent
    // that is not in the conversation counts as a bad request with 400, not as something not
    // found.
    const std::vector<Case> cases {
        { "POST", "/products/p1/conversations", conversation + R"("prompt": "", "settings": {}})", "\"welcomeMessage\" must be a string" },
        { "POST", "/products/p1/conversations", conversation + R"("name": "", "prompt": "", "settings": {}, "welcomeMessage": ""})",
          "\"name\" must be a non-empty string when given" },
        { "POST", "/products/p2/conversations", conversation + R"("prompt": "", "settings": {}, "welcomeMessage": ""})",
          "\"productId\" does not match the path" },
        { "POST", systemRound + "/conversations", "{}", "\"name\" must be a string" },
        { "POST", rounds, R"({"rounds": []})", "\"parentRoundId\" must be a string" },
        { "POST", rounds, R"({"parentRoundId": 5, "rounds": []})", "\"parentRoundId\" must be a string" },
        { "POST", rounds, R"({"parentRoundId": ""})", "\"rounds\" must be an array of objects" },
        { "POST", rounds, R"({"parentRoundId": "", "rounds": {}})", "\"rounds\" must be an array of objects" },
        { "POST", rounds, R"({"parentRoundId": "", "rounds": ["r"]})", "\"rounds\" must be an array of objects" },
        { "POST", rounds, R"({"parentRoundId": "", "rounds": [], "workerModelId": "2"})", "\"workerModelId\" must be a number when given" },
        { "POST", rounds, R"({"parentRoundId": "not-a-round", "rounds": []})", "parentRoundId not-a-round is not a round of this conversation" },
        { "PATCH", systemRound, R"({"verbosity": 2})", "verbosity must be low, medium or high" },
        { "PATCH", systemRound, R"({"descriptionModelId": "3"})", "\"descriptionModelId\" must be a number when given" },
        { "POST", "/products/p1/datasets", R"({"name": "n", "schema": {}, "schemaHash": "h"})", "\"description\" must be a string" },
    };

    for (auto& c : cases)
        EXPECT_EQ (request (c.method, c.path, c.body, 400)["message"].asString(), c.message) << c.method << " " << c.path << " " << c.body;
}

TEST_F (ServiceFlowTest, PathSegmentsArePercentDecoded)
{
    const auto created = createConversation ("p1", "c");
    std::string encodedId;

    // Each character becomes a percent sign and two hexadecimal digits, high half first: the
    // letter a is 0x61 and turns into %61. The std::string around the first digit makes the plus
    // signs join text; a literal plus a char would move a pointer instead.
    for (char c : created["conversation"]["id"].asString())
        encodedId += "%" + std::string (1, "0123456789ABCDEF"[(c >> 4) & 0xf]) + "0123456789ABCDEF"[c & 0xf];

    EXPECT_EQ (request ("GET", "/conversations/" + encodedId, "", 200)["conversation"], created["conversation"]);
    // The path is split at its slashes before decoding, so the encoded ones stay inside a single
    // segment. The id arrives as a/../b?c#d, and neither the dots nor the question mark have a
    // special meaning in it.
    EXPECT_EQ (request ("GET", "/conversations/a%2F..%2Fb%3Fc%23d", "", 404)["message"].asString(), "conversation a/../b?c#d not found");
    // The record keeps the target as it was sent, still encoded. This must follow the request
    // directly, since it looks at the latest one.
    EXPECT_EQ (services.lastRequest()->target, "/conversations/a%2F..%2Fb%3Fc%23d");
}

TEST (ServiceBasePath, RoutesLiveBelowTheBasePath)
{
    // The second value is the base path, which baseUrl() then includes.
    FakeServices services ({ 0, "/v1", false, false });
    ASSERT_TRUE (services.start());
    EXPECT_EQ (services.baseUrl(), "http://127.0.0.1:" + std::to_string (services.port()) + "/v1");

    EXPECT_EQ (perform (HttpCall::get (services.baseUrl() + "/models?productId=p")).status, 200);
    // The same route without the base path is not served.
    EXPECT_EQ (perform (HttpCall::get ("http://127.0.0.1:" + std::to_string (services.port()) + "/models?productId=p")).status, 404);
    EXPECT_EQ (services.lastRequest (Route::get ("models"))->target, "/models?productId=p");

    const auto dataset = perform (HttpCall::withBody ("POST", services.baseUrl() + "/products/p/datasets", R"({"name": "n", "description": "", "schema": {}, "schemaHash": "h"})")).json();
    // The upload address from the reply is used as it stands, so the service must have put the
    // base path into it.
    EXPECT_EQ (perform (HttpCall::withBody ("PUT", dataset["url"].asString(), "[]", "")).status, 200);
}

TEST (PastConversations, EveryNewListingStartsWithTheCannedOnes)
{
    // The fourth value, false in the test above, makes new listings start with the canned
    // conversations.
    FakeServices services ({ 0, "", false, true });
    ASSERT_TRUE (services.start());

    // Nothing was created for this product and digest, so the listing itself has to bring the
    // conversations in. The count must be no smaller than their number, or the comparison below
    // would see just the first page.
    const auto first = perform (HttpCall::get (services.baseUrl() + "/products/any/conversations?digest=d1&count=20")).json();
    ASSERT_EQ (first["conversations"].elements().size(), canned::conversations().size());

    for (auto& conversation : first["conversations"].elements())
    {
        // Holds the id of the round before. It starts out empty, which is also what the first
        // round must have as its parent.
        std::string parent;

        for (auto& roundId : conversation["roundIds"].elements())
        {
            const auto round = perform (HttpCall::get (services.baseUrl() + "/rounds/" + roundId.asString())).json()["round"];
            EXPECT_EQ (round["parentRoundId"].asString(), parent);
            // Comparing the two truth values covers both directions: the first round must be the
            // system round, and a later one must not be.
            EXPECT_EQ (round["role"].asString() == "system", parent.empty()) << "the system round comes first, and only there";
            EXPECT_EQ (round["intent"], conversation["intent"]);

            if (round["role"].asString() == "assistant")
            {
                EXPECT_FALSE (round["prompt"].asString().empty()) << "an answered prompt keeps the prompt";
                // Canned answers are already described, so they carry the default description
                // model, unlike a fresh answer, which has none.
                EXPECT_EQ (round["descriptionModelId"].asNumber(), 3);
            }

            // This must come last, since the checks above need the id of the previous round.
            parent = round["id"].asString();
        }
    }

    const auto again = perform (HttpCall::get (services.baseUrl() + "/products/any/conversations?digest=d1&count=20")).json();
    // The whole lists are compared, ids and times included, so a second seeding would show even if
    // the number of conversations stayed the same.
    EXPECT_EQ (again["conversations"], first["conversations"]) << "seeded once per product and digest";
}
