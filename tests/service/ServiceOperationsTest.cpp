/*
 * Checks the service operations from the outside: what each one sends over HTTP and what it makes
 * of the reply. Small factories wrap an operation and its arguments into a Start, and the
 * fixture's run() executes it against a scripted fake server and collects the callback in an
 * Outcome. Results are flattened into short texts, so one table row can state a whole expectation.
 * Most tests use endpoints without authentication; the last two go through the OqApi members, once
 * without a session and once signed in. Scripts and recorded requests live in the fake, so a loop
 * has to set them again for each case.
 */
#include "platform/SettingsFolder.h"
#include "service/ServiceOperations.h"

#include "FakeServiceFixture.h"

#include <liboq.h>

using namespace oqfake;
using namespace std::chrono_literals;

namespace
{
    // Compared word for word with the message that an operation reports when a reply cannot be
    // read, so a change of that wording has to be made here too.
    const juce::String malformed ("Could not decode object. Payload malformed or incomplete");

    // These overloads turn a record into the text that the tables expect. Empty fields leave their
    // separators standing: a round with id r0, role system and no description becomes
    // "r0/system/".
    juce::String describe (const oq::Model& m) { return juce::String (m.id) + ":" + m.name; }
    juce::String describe (const oq::User& u) { return u.id + " " + u.firstname; }
    // Round ids are joined inside brackets, so an empty list still shows as "c1[]" and two ids as
    // "c2[r0,r5]".
    juce::String describe (const oq::Conversation& c) { return c.id + "[" + juce::StringArray (c.roundIds.data(), (int) c.roundIds.size()).joinIntoString (",") + "]"; }
    juce::String describe (const oq::Round& r) { return r.id + "/" + r.role + "/" + r.description; }
    juce::String describe (const oq::PlanEntry& p) { return p.section + "(" + juce::StringArray (p.parameters.data(), (int) p.parameters.size()).joinIntoString (",") + ")"; }

    // Picks the describe() overload by record type and joins the texts with blanks. An empty list
    // gives an empty text. Each pointer is dereferenced, so a null record is not allowed.
    template <typename Record>
    juce::String describeAll (const std::vector<std::shared_ptr<Record>>& records)
    {
        juce::StringArray texts;

        for (const auto& record : records)
            texts.add (describe (*record));

        return texts.joinIntoString (" ");
    }

    // Keeps an absent plan apart from an empty one: the first reads "no plan", the second "plan "
    // with nothing behind it.
    juce::String describePlan (const oq::OqApi::Plan& plan)
    {
        return plan.has_value() ? "plan " + describeAll (*plan) : juce::String ("no plan");
    }

    using Succeed = std::function<void (const juce::String& summary)>;
    using Start = std::function<void (const oq::ServiceEndpoints&, Succeed, oq::ErrorCallback)>;

    /** What an operation delivered: a summary of its values, or its report. */
    struct Outcome
    {
        // Notes that a callback came, and whether it came while the operation was still being
        // started. Tests wait on it before they read the other members.
        std::shared_ptr<oqtest::CallRecord> record;
        // Stays without a value unless the success callback ran, which is how a test tells a
        // failure from a success with an empty summary.
        std::optional<juce::String> summary;
        // Each may be missing on its own: a failure before anything is sent has neither, and an
        // unreadable reply has a status but no error code.
        std::optional<int> httpStatus, errorCode;
        juce::String message;
    };

    // Meant for literals known to be valid: JUCE returns a void var for text that it cannot parse,
    // without raising an error.
    juce::var json (const char* text) { return juce::JSON::parse (text); }

    //==============================================================================
    Start listModels (const char* productId)
    {
        // The lambda copies the pointer and not the characters, so the text must outlive the
        // Start. String literals do; the same holds for the other factories here.
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            oq::serviceops::listModels (e, productId,
                                        [succeed] (std::vector<std::shared_ptr<oq::Model>> models, int orchestrator, int worker, int description)
                                        {
                                            // The three ids follow the bar in the order of the
                                            // callback's parameters: orchestrator, worker,
                                            // description. With two models this gives "3:vendor/a
                                            // 7:b | 1 2 3".
                                            succeed (describeAll (models) + " | " + juce::String (orchestrator) + " "
                                                     + juce::String (worker) + " " + juce::String (description));
                                        },
                                        fail);
        };
    }

    Start getMe()
    {
        return [] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            oq::serviceops::getMe (e, [succeed] (std::shared_ptr<oq::User> user) { succeed (describe (*user)); }, fail);
        };
    }

    Start createEmptyConversation (const char* name, const char* productId = "p1")
    {
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            // Only the name and the product vary. The schema, hash, messages and settings are
            // fixed here and appear again in the expected bodies of the wire test, so both places
            // have to change together.
            oq::serviceops::createEmptyConversation (e, name, productId, json (R"({"params": [1]})"), "h", "sys", "pr",
                                                     json (R"({"cutoff": 0.5})"), "hi",
                                                     [succeed] (std::shared_ptr<oq::Conversation> c, std::shared_ptr<oq::Round> r)
                                                     { succeed (describe (*c) + " " + describe (*r)); },
                                                     fail);
        };
    }

    Start createConversationWithHead (const char* headRoundId, const char* name)
    {
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            oq::serviceops::createConversationWithHead (e, headRoundId, name,
                                                        [succeed] (std::shared_ptr<oq::Conversation> c) { succeed (describe (*c)); },
                                                        fail);
        };
    }

    Start getConversation (const char* id)
    {
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            oq::serviceops::getConversation (e, id, [succeed] (std::shared_ptr<oq::Conversation> c) { succeed (describe (*c)); }, fail);
        };
    }

    Start listConversations (const char* productId, const char* digest, const char* link, int count)
    {
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            // The link to the next page follows the bar. When there is none the summary ends in "
            // | ", with the blank kept, as the expected texts show.
            oq::serviceops::listConversations (e, productId, digest, link, count,
                                               [succeed] (const std::vector<std::shared_ptr<oq::Conversation>>& conversations, const juce::String& next)
                                               { succeed (describeAll (conversations) + " | " + next); },
                                               fail);
        };
    }

    // The rounds are given as JSON text that must hold an array: getArray() returns null for any
    // other value, and the result is dereferenced at once. Leaving out the model ids passes empty
    // optionals on to the operation.
    Start postRounds (const char* conversationId, const char* parentId, const char* roundsJson,
                      std::optional<int> orchestrator = std::nullopt, std::optional<int> worker = std::nullopt)
    {
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            oq::serviceops::postRounds (e, conversationId, parentId, *json (roundsJson).getArray(), orchestrator, worker,
                                        [succeed] (const std::vector<std::shared_ptr<oq::Round>>& rounds, const oq::OqApi::Plan& plan)
                                        { succeed (describeAll (rounds) + " | " + describePlan (plan)); },
                                        fail);
        };
    }

    Start getRound (const char* id)
    {
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            oq::serviceops::getRound (e, id, [succeed] (std::shared_ptr<oq::Round> r) { succeed (describe (*r)); }, fail);
        };
    }

    Start requestDescription (const char* id, int verbosity, std::optional<int> descriptionModelId)
    {
        return [=] (const oq::ServiceEndpoints& e, Succeed succeed, oq::ErrorCallback fail)
        {
            // The cast lets a test pass levels outside the named ones, such as 3 or -1, to see how
            // they are sent.
            oq::serviceops::requestDescription (e, id, (oq::AssistantServer::Verbosity) verbosity, descriptionModelId,
                                                [succeed] (std::shared_ptr<oq::Round> r) { succeed (describe (*r)); }, fail);
        };
    }

    //==============================================================================
    /** The service operations of a real OqApi, sent unsigned so that they reach the
        fake without a session. */
    class ServiceOperationsTest : public oqtest::FakeServiceFixture
    {
    protected:
        // The base class goes first because the fake has to be up before its address can be put
        // into the configuration.
        void SetUp() override
        {
            FakeServiceFixture::SetUp();
            const auto url = services.baseUrl();
            // The configuration holds bare pointers into the url string, which therefore has to
            // live until CreateApi has returned. All three addresses lead to the same fake.
            const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), "client", "nosession" };
            api = oq::CreateApi (&config, 4);
            ASSERT_NE (api, nullptr);
        }

        // Runs in the reverse order of SetUp(): the API is released while the fake it talks to
        // still exists.
        void TearDown() override
        {
            oq::ReleaseApi (api);
            FakeServiceFixture::TearDown();
        }

        // Clears the authentication in a local copy only. The API keeps its own, which the tests
        // of the member functions rely on.
        oq::ServiceEndpoints unsignedEndpoints() const
        {
            auto endpoints = oq::endpointsOf (*api);
            endpoints.auth = nullptr;
            return endpoints;
        }

        // Starts one operation, waits for its callback and returns what was delivered. The outcome
        // is shared with both callbacks, so it stays valid even if one of them runs after the wait
        // has given up.
        std::shared_ptr<Outcome> run (const Start& start)
        {
            auto outcome = std::make_shared<Outcome>();
            outcome->record = newRecord();
            // True only while start() is on the stack. A callback that arrives in that time was
            // made synchronously, and noteCall() is told so.
            auto initiating = std::make_shared<bool> (true);

            start (unsignedEndpoints(),
                   [outcome, initiating] (const juce::String& summary)
                   {
                       noteCall (*outcome->record, *initiating);
                       outcome->summary = summary;
                   },
                   [outcome, initiating] (std::optional<int> status, std::optional<int> code, const juce::String& message)
                   {
                       noteCall (*outcome->record, *initiating);
                       outcome->httpStatus = status;
                       outcome->errorCode = code;
                       outcome->message = message;
                   });

            *initiating = false;
            // An ASSERT cannot be used here, since it returns without a value and this function
            // has to return the outcome. On a timeout the caller gets an outcome without a
            // summary.
            EXPECT_TRUE (awaitCall (*outcome->record));
            return outcome;
        }

        oq::OqApi* api = nullptr;
    };

    // One row of the wire test: the operation, the scripted reply, then the expected request and
    // the summary that the success callback should yield.
    struct WireCase
    {
        const char* name;
        Start start;
        Reply reply;
        const char* method;
        // Path and query as they stand in the request line, still percent-encoded.
        const char* target;
        // Compared as text and not as parsed JSON, so the order of keys and the blanks after
        // colons and commas count. It is empty for requests without a body.
        const char* body;
        const char* summary;
    };

    // The ids are all different and stand in the reverse of the callback's order. An operation
    // that mixed them up, or read them by position, would give "3 2 1" where "1 2 3" is expected.
    const char* const twoModels = R"({"models": [{"id": 3, "name": "vendor/a"}, {"id": 7, "name": "b"}], )"
                                  R"("descriptionModelId": 3, "workerModelId": 2, "orchestratorModelId": 1})";
    const char* const createdConversation = R"({"conversation": {"id": "c1", "roundIds": ["r0"]}, "systemRound": {"id": "r0", "role": "system"}})";
    // Left without its closing brace, which the case that uses it adds.
    const char* const postedRounds = R"({"rounds": [{"id": "r1", "role": "user"}, {"id": "r2", "role": "assistant"}])";
    const char* const describedRound = R"({"round": {"id": "r1", "role": "assistant", "description": "**x**"}})";
} // namespace

// Pins the exact exchange for each operation: method, target and body on the way out, and the
// values read from the reply on the way back.
TEST_F (ServiceOperationsTest, eachOperationSendsItsRequestAndReadsItsReply)
{
    // The rows also fix how gaps are treated. Model ids missing from a reply read as 0, a null
    // link as no text, and a number among the round ids as its digits. An empty name is left out
    // when an empty conversation is created, yet sent when one is branched from a round. A plan
    // that is null, text, an object or absent counts as no plan, while an empty array is a plan
    // without entries. A verbosity outside low to high is not sent at all, so level 3 without a
    // model gives "{}".
    const std::vector<WireCase> cases {
        { "listModels", listModels ("p1"), Reply::raw (200, twoModels),
          "GET", "/models?productId=p1", "", "3:vendor/a 7:b | 1 2 3" },
        { "listModels without ids", listModels ("p1"), Reply::raw (200, R"({"models": [{"id": 3, "name": "a"}]})"),
          "GET", "/models?productId=p1", "", "3:a | 0 0 0" },
        { "getMe", getMe(), Reply::raw (200, R"({"user": {"id": "u1", "firstname": "Ada"}})"),
          "GET", "/me", "", "u1 Ada" },
        { "createEmptyConversation without a name", createEmptyConversation (""), Reply::raw (201, createdConversation),
          "POST", "/products/p1/conversations",
          R"({"productId": "p1", "schema": {"params": [1]}, "schemaHash": "h", "systemMessage": "sys", "prompt": "pr", "settings": {"cutoff": 0.5}, "welcomeMessage": "hi"})",
          "c1[r0] r0/system/" },
        { "createEmptyConversation with a name", createEmptyConversation ("Warm pad"), Reply::raw (201, createdConversation),
          "POST", "/products/p1/conversations",
          R"({"productId": "p1", "schema": {"params": [1]}, "schemaHash": "h", "systemMessage": "sys", "name": "Warm pad", "prompt": "pr", "settings": {"cutoff": 0.5}, "welcomeMessage": "hi"})",
          "c1[r0] r0/system/" },
        { "createConversationWithHead with an empty name", createConversationWithHead ("r5", ""),
          Reply::raw (201, R"({"conversation": {"id": "c2", "roundIds": ["r0", "r5"]}})"),
          "POST", "/rounds/r5/conversations", R"({"name": ""})", "c2[r0,r5]" },
        { "getConversation", getConversation ("c1"), Reply::raw (200, R"({"conversation": {"id": "c1", "roundIds": ["r0", 1]}})"),
          "GET", "/conversations/c1", "", "c1[r0,1]" },
        { "listConversations, first page", listConversations ("p1", "d", "", 20),
          Reply::raw (200, R"({"conversations": [{"id": "c1", "roundIds": []}, {"id": "c2", "roundIds": []}], "link": "next1"})"),
          "GET", "/products/p1/conversations?digest=d&count=20", "", "c1[] c2[] | next1" },
        { "listConversations, next page", listConversations ("p1", "d", "L2", 5),
          Reply::raw (200, R"({"conversations": [{"id": "c3", "roundIds": []}], "link": null})"),
          "GET", "/products/p1/conversations?digest=d&count=5&link=L2", "", "c3[] | " },
        { "listConversations, negative count", listConversations ("p1", "d", "", -3),
          Reply::raw (200, R"({"conversations": []})"),
          "GET", "/products/p1/conversations?digest=d&count=-3", "", " | " },
        { "postRounds without model ids", postRounds ("c1", "r0", R"([{"id": "l1", "role": "user", "prompt": "brighter", "settings": null}])"),
          Reply::raw (201, R"({"rounds": [{"id": "r1", "role": "user"}, {"id": "r2", "role": "assistant"}], "plan": [{"section": "Filter", "parameters": ["cutoff"]}]})"),
          "POST", "/conversations/c1/rounds",
          R"({"parentRoundId": "r0", "rounds": [{"id": "l1", "role": "user", "prompt": "brighter", "settings": null}]})",
          "r1/user/ r2/assistant/ | plan Filter(cutoff)" },
        { "postRounds with both model ids", postRounds ("c1", "", "[]", 4, 5),
          Reply::raw (201, R"({"rounds": [], "plan": []})"),
          "POST", "/conversations/c1/rounds", R"({"parentRoundId": "", "rounds": [], "orchestratorModelId": 4, "workerModelId": 5})",
          " | plan " },
        { "postRounds, plan null", postRounds ("c1", "r0", "[]"), Reply::raw (201, R"({"rounds": [], "plan": null})"),
          "POST", "/conversations/c1/rounds", R"({"parentRoundId": "r0", "rounds": []})", " | no plan" },
        { "postRounds, plan text", postRounds ("c1", "r0", "[]"), Reply::raw (201, R"({"rounds": [], "plan": "x"})"),
          "POST", "/conversations/c1/rounds", R"({"parentRoundId": "r0", "rounds": []})", " | no plan" },
        { "postRounds, plan object", postRounds ("c1", "r0", "[]"), Reply::raw (201, R"({"rounds": [], "plan": {}})"),
          "POST", "/conversations/c1/rounds", R"({"parentRoundId": "r0", "rounds": []})", " | no plan" },
        { "postRounds, no plan", postRounds ("c1", "r0", "[]"), Reply::raw (201, postedRounds + std::string ("}")),
          "POST", "/conversations/c1/rounds", R"({"parentRoundId": "r0", "rounds": []})", "r1/user/ r2/assistant/ | no plan" },
        { "getRound", getRound ("r1"), Reply::raw (200, describedRound), "GET", "/rounds/r1", "", "r1/assistant/**x**" },
        { "requestDescription, medium with a model", requestDescription ("r1", 1, 9), Reply::raw (200, describedRound),
          "PATCH", "/rounds/r1", R"({"verbosity": "medium", "descriptionModelId": 9})", "r1/assistant/**x**" },
        { "requestDescription, low", requestDescription ("r1", 0, std::nullopt), Reply::raw (200, describedRound),
          "PATCH", "/rounds/r1", R"({"verbosity": "low"})", "r1/assistant/**x**" },
        { "requestDescription, high", requestDescription ("r1", 2, std::nullopt), Reply::raw (200, describedRound),
          "PATCH", "/rounds/r1", R"({"verbosity": "high"})", "r1/assistant/**x**" },
        { "requestDescription, level above high", requestDescription ("r1", 3, std::nullopt), Reply::raw (200, describedRound),
          "PATCH", "/rounds/r1", "{}", "r1/assistant/**x**" },
        { "requestDescription, level below low", requestDescription ("r1", -1, 4), Reply::raw (200, describedRound),
          "PATCH", "/rounds/r1", R"({"descriptionModelId": 4})", "r1/assistant/**x**" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drops what the previous row recorded, so the count of one below belongs to this row
        // alone.
        services.clearRequests();
        // The reply is scripted for any route. A wrong method or path then still gets an answer
        // and shows up as a mismatch in the comparisons below.
        services.script (Route::any(), c.reply);

        const auto outcome = run (c.start);

        // Has to stop the test when it fails, because the next line dereferences the last request.
        ASSERT_EQ (services.requestCount(), 1u);
        const auto request = *services.lastRequest();
        EXPECT_EQ (request.method, c.method);
        EXPECT_EQ (request.target, c.target);
        EXPECT_EQ (request.body, c.body);
        // A missing summary compares unequal to any text, so a failed operation is caught here
        // too, and its error message is printed with the mismatch.
        EXPECT_EQ (outcome->summary, juce::String (c.summary)) << outcome->message;
    }
}

// Ids, digests and links come from outside and may contain characters with a meaning in a URL.
// They must stay one path segment or one query value and must not add a segment, a parameter or a
// fragment.
TEST_F (ServiceOperationsTest, outsideValuesArePercentEncodedInThePath)
{
    struct PathCase
    {
        const char* name;
        Start start;
        const char* target;
    };

    // In "a/../b?c#d" the slashes, the question mark and the hash are encoded, while the dots may
    // stay, since they no longer form a segment of their own. An id that is just ".." would form
    // one, so its dots become "%2E%2E". In queries "&" and "=" are encoded as well: "p&admin=1"
    // stays one value, "p%26admin%3D1". Letters, digits and the marks "-", "_", "." and "~" pass
    // unchanged.
    const std::vector<PathCase> cases {
        { "hostile round id", getRound ("a/../b?c#d"), "/rounds/a%2F..%2Fb%3Fc%23d" },
        { "round id of two dots", getRound (".."), "/rounds/%2E%2E" },
        { "conversation id with a blank", getConversation ("c 1&x"), "/conversations/c%201%26x" },
        { "hostile conversation id", postRounds ("a/../b?c#d", "p", "[]"), "/conversations/a%2F..%2Fb%3Fc%23d/rounds" },
        { "hostile head round id", createConversationWithHead ("x/y", "n"), "/rounds/x%2Fy/conversations" },
        { "hostile description round id", requestDescription ("r#1", 0, std::nullopt), "/rounds/r%231" },
        { "hostile product id", createEmptyConversation ("", "p/../q"), "/products/p%2F..%2Fq/conversations" },
        { "hostile product id in a query", listModels ("p&admin=1"), "/models?productId=p%26admin%3D1" },
        { "hostile paging values", listConversations ("p/1", "d&x=1", "L?#/", 20),
          "/products/p%2F1/conversations?digest=d%26x%3D1&count=20&link=L%3F%23%2F" },
        { "ordinary values unchanged", listConversations ("prod-1_a.b~c", "0f3a", "tok_EN-9.x~", 20),
          "/products/prod-1_a.b~c/conversations?digest=0f3a&count=20&link=tok_EN-9.x~" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services.clearRequests();
        // Only the target matters here, so one error reply serves all operations, whatever shape
        // of success each expects. It also shows that the server's status and message reach the
        // error callback.
        services.script (Route::any(), Reply::error (404, "no such thing"));

        const auto outcome = run (c.start);

        ASSERT_EQ (services.requestCount(), 1u);
        EXPECT_EQ (services.lastRequest()->target, c.target);
        EXPECT_EQ (outcome->httpStatus, 404);
        EXPECT_EQ (outcome->message, "no such thing");
    }
}

// The replies arrive with a success status and, but for the empty one, hold valid JSON, yet lack a
// part that the operation needs. Such a reply must end in the error callback and must not deliver
// a half-filled record.
TEST_F (ServiceOperationsTest, repliesOfTheWrongShapeAreMalformed)
{
    struct ShapeCase
    {
        const char* name;
        Start start;
        Reply reply;
    };

    // One bad element spoils a whole list: of two listed conversations only the second lacks its
    // round ids, and still nothing is delivered. The same goes for a plan entry whose parameters
    // are text where an array belongs, although a plan that is itself text merely counts as
    // absent.
    const std::vector<ShapeCase> cases {
        { "models absent", listModels ("p1"), Reply::raw (200, R"({"workerModelId": 2})") },
        { "models an object", listModels ("p1"), Reply::raw (200, R"({"models": {"id": 3}})") },
        { "user absent", getMe(), Reply::raw (200, "{}") },
        { "user text", getMe(), Reply::raw (200, R"({"user": "u1"})") },
        { "system round absent", createEmptyConversation (""), Reply::raw (201, R"({"conversation": {"id": "c1", "roundIds": []}})") },
        { "conversation absent", createEmptyConversation (""), Reply::raw (201, R"({"systemRound": {"id": "r0"}})") },
        { "conversation without roundIds", createConversationWithHead ("r1", ""), Reply::raw (201, R"({"conversation": {"id": "c1"}})") },
        { "conversation an array", getConversation ("c1"), Reply::raw (200, R"({"conversation": [{"id": "c1", "roundIds": []}]})") },
        { "one listed conversation without roundIds", listConversations ("p1", "d", "", 20),
          Reply::raw (200, R"({"conversations": [{"id": "c1", "roundIds": []}, {"id": "c2"}], "link": "n"})") },
        { "conversations absent", listConversations ("p1", "d", "", 20), Reply::raw (200, R"({"link": "n"})") },
        { "rounds absent", postRounds ("c1", "r0", "[]"), Reply::raw (201, R"({"plan": []})") },
        { "plan entry without parameters", postRounds ("c1", "r0", "[]"),
          Reply::raw (201, R"({"rounds": [], "plan": [{"section": "s", "parameters": "x"}]})") },
        { "round null", getRound ("r1"), Reply::raw (200, R"({"round": null})") },
        { "description reply empty", requestDescription ("r1", 1, std::nullopt), Reply::empty (200) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services.script (Route::any(), c.reply);

        const auto outcome = run (c.start);

        EXPECT_FALSE (outcome->summary.has_value());
        EXPECT_FALSE (outcome->errorCode.has_value());
        EXPECT_EQ (outcome->message, malformed);
        // The rows mix reads and patches answered with 200 and posts answered with 201. The status
        // is passed on although the reply was unusable.
        EXPECT_TRUE (outcome->httpStatus == 200 || outcome->httpStatus == 201);
    }
}

TEST_F (ServiceOperationsTest, aPostAnsweredWithTwoHundredFails)
{
    // This body succeeds in the wire test when it comes with 201, so the status alone makes the
    // operation fail here.
    services.script (Route::any(), Reply::raw (200, createdConversation));

    const auto outcome = run (createEmptyConversation (""));

    EXPECT_FALSE (outcome->summary.has_value());
    EXPECT_EQ (outcome->httpStatus, 200);
    // The body holds a conversation and no error details, so the message is made from the status.
    EXPECT_EQ (outcome->message, "HTTP 200 with no details from the server");
}

// Four replies follow one another on the same API, and each check builds on what the earlier ones
// left in the cache.
TEST_F (ServiceOperationsTest, listedModelsFillTheCacheOnlyWhenTheReplyParses)
{
    services.script (Route::any(), Reply::raw (200, twoModels));
    ASSERT_TRUE (run (listModels ("p1"))->summary.has_value());

    const auto firstSeven = api->modelCache->get (7);
    ASSERT_NE (firstSeven, nullptr);
    EXPECT_EQ (api->modelCache->get (3)->name, "vendor/a");

    // Tests merging: 7 is known and gets its new name, 3 is not listed and has to stay, and 9
    // comes twice, where the later entry wins.
    services.script (Route::any(), Reply::raw (200, R"({"models": [{"id": 7, "name": "newer"}, {"id": 9, "name": "c"}, {"id": 9, "name": "later"}]})"));
    ASSERT_TRUE (run (listModels ("p1"))->summary.has_value());

    EXPECT_EQ (api->modelCache->get (7)->name, "newer");
    EXPECT_EQ (api->modelCache->get (3)->name, "vendor/a");
    // The text "9" finds the model that was stored under the number 9, so both kinds of key lead
    // to the same entry.
    EXPECT_EQ (api->modelCache->get ("9")->name, "later");

    // The second element is a bare number and not an object. It is read as a model with id 0 and
    // no name, which gives "0:" in the summary, and does not make the reply malformed.
    services.script (Route::any(), Reply::raw (200, R"({"models": [{"id": 5, "name": "d"}, 7], "workerModelId": 1})"));
    const auto lenient = run (listModels ("p1"));
    EXPECT_EQ (lenient->summary, juce::String ("5:d 0: | 0 1 0"));

    services.script (Route::any(), Reply::raw (200, R"({"orchestratorModelId": 1})"));
    EXPECT_EQ (run (listModels ("p1"))->message, malformed);
    // The reply without a models array must leave the cache as it was, so model 5 from the reply
    // before is still there.
    EXPECT_EQ (api->modelCache->get (5)->name, "d");
}

// Filling the cache is a side effect of listing models. Without a cache the operation still has to
// deliver its models to the caller.
TEST_F (ServiceOperationsTest, modelsArriveAfterTheirCacheIsGone)
{
    // The fake keeps this reply back until it is told to release it, so the test decides when the
    // operation can finish.
    services.script (Route::any(), Reply::raw (200, twoModels).withHold());

    auto outcome = std::make_shared<Outcome>();
    outcome->record = newRecord();

    oq::ServiceEndpoints endpoints = unsignedEndpoints();
    // Empties the handle in the local endpoints only. The test starts the operation itself because
    // run() builds its own endpoints, with the cache still in them.
    endpoints.modelCache.reset();

    listModels ("p1") (endpoints,
                       [outcome] (const juce::String& summary)
                       {
                           // The reply is held until after the start has returned, so a success
                           // cannot arrive during the start and the flag can be a plain false.
                           noteCall (*outcome->record, false);
                           outcome->summary = summary;
                       },
                       [outcome] (std::optional<int>, std::optional<int>, const juce::String& message)
                       {
                           noteCall (*outcome->record, false);
                           outcome->message = message;
                       });

    // The release must wait until the request has reached the fake and its reply is being held;
    // before that there would be nothing to release.
    ASSERT_TRUE (services.waitForHeldReplies (1, 10s));
    services.releaseHeldReplies();
    ASSERT_TRUE (awaitCall (*outcome->record));
    EXPECT_EQ (outcome->summary, juce::String ("3:vendor/a 7:b | 1 2 3"));
}

// Calls the members of the fixture's API, not the unsigned operations, so that authentication
// takes part. With no session each call has to report the logout through its error callback
// without contacting the server.
TEST_F (ServiceOperationsTest, withoutASessionEveryOperationFailsAsLoggedOut)
{
    // Like run(), but it takes a callable that needs only the error callback, and it returns
    // without waiting. All the calls are thus started before the loop below waits for the first.
    const auto failWith = [this] (auto&& start)
    {
        auto outcome = std::make_shared<Outcome>();
        outcome->record = newRecord();
        auto initiating = std::make_shared<bool> (true);

        start ([outcome, initiating] (std::optional<int> status, std::optional<int> code, const juce::String& message)
               {
                   noteCall (*outcome->record, *initiating);
                   outcome->httpStatus = status;
                   outcome->errorCode = code;
                   outcome->message = message;
               });

        *initiating = false;
        return outcome;
    };

    // The generic parameters let this one lambda stand in for success callbacks of differing
    // signatures.
    const auto never = [] (auto&&...) { FAIL() << "an operation succeeded without a session"; };

    const std::vector<std::shared_ptr<Outcome>> outcomes {
        failWith ([&] (oq::ErrorCallback e) { api->listModels ("p1", never, e); }),
        failWith ([&] (oq::ErrorCallback e) { api->getMe (never, e); }),
        failWith ([&] (oq::ErrorCallback e) { api->createEmptyConversation ("n", "p1", {}, "h", "s", "p", {}, "w", never, e); }),
        failWith ([&] (oq::ErrorCallback e) { api->createConversationWithHead ("r1", "n", never, e); }),
        failWith ([&] (oq::ErrorCallback e) { api->getConversation ("c1", never, e); }),
        failWith ([&] (oq::ErrorCallback e) { api->listConversations ("p1", "d", "", 20, never, e); }),
        failWith ([&] (oq::ErrorCallback e) { api->getRound ("r1", never, e); }),
        failWith ([&] (oq::ErrorCallback e) { api->requestDescription ("r1", oq::AssistantServer::high, 3, never, e); }),
    };

    for (const auto& outcome : outcomes)
    {
        // Waiting comes first, because the fields are filled by the callback and would still be
        // empty before it.
        ASSERT_TRUE (awaitCall (*outcome->record));
        EXPECT_FALSE (outcome->httpStatus.has_value());
        EXPECT_FALSE (outcome->errorCode.has_value());
        EXPECT_EQ (outcome->message, "Logged out");
    }

    // Checked after all the callbacks have come, so a request sent by any of these calls would
    // have been counted.
    EXPECT_EQ (services.requestCount(), 0u);
}

// Signs an API in by means of a stored session and checks that its members send the session's
// access token along with the right request.
TEST_F (ServiceOperationsTest, theOperationsOfASignedInApiCarryItsBearer)
{
    const auto tokens = services.issueTokens();
    // The file has to exist before CreateApi is called, since the state is expected to be signed
    // in directly after it. Its name is built from the session name in the configuration below:
    // "signed" becomes ".signed.session".
    ASSERT_TRUE (oq::getSettingsFolder().getChildFile (".signed.session").replaceWithText (juce::String (tokens.toJson().dump())));

    const auto url = services.baseUrl();
    const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), "client", "signed" };
    auto* signedApi = oq::CreateApi (&config, 2);
    ASSERT_NE (signedApi, nullptr);
    ASSERT_EQ (signedApi->getAuth()->getState(), oq::Auth::State::signedIn);

    using Call = std::function<void (oq::OqApi&, oq::ErrorCallback)>;

    // One row for the member functions. It has no expected summary, as the reading of replies is
    // checked elsewhere and here any text counts as success.
    struct MemberCase
    {
        const char* name;
        Call call;
        Reply reply;
        const char* method;
        const char* target;
        const char* body;
    };

    // Each succeeds into the record's summary, which the error callback then never sees.
    auto summary = std::make_shared<juce::String>();
    // Copies of this lambda share one string, so a callback stored in any row writes to the text
    // that the loop clears and watches.
    const auto note = [summary] (const juce::String& text) { *summary = text; };

    // Each summary is built so that it cannot be empty for its scripted reply, because an empty
    // text would look like no answer. The empty conversation list still gives " n" through the
    // blank and the link.
    const std::vector<MemberCase> cases {
        { "listModels", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.listModels ("p1", [note] (std::vector<std::shared_ptr<oq::Model>> m, int o, int w, int d)
                          { note (describeAll (m) + " " + juce::String (o) + juce::String (w) + juce::String (d)); }, e); },
          Reply::raw (200, twoModels), "GET", "/models?productId=p1", "" },
        { "getMe", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.getMe ([note] (std::shared_ptr<oq::User> u) { note (describe (*u)); }, e); },
          Reply::raw (200, R"({"user": {"id": "u1", "firstname": "Ada"}})"), "GET", "/me", "" },
        { "createEmptyConversation", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.createEmptyConversation ("n", "p1", json ("[1]"), "h", "s", "p", json ("{}"), "w",
                                       [note] (std::shared_ptr<oq::Conversation> c, std::shared_ptr<oq::Round> r)
                                       { note (describe (*c) + " " + describe (*r)); }, e); },
          Reply::raw (201, createdConversation), "POST", "/products/p1/conversations",
          R"({"productId": "p1", "schema": [1], "schemaHash": "h", "systemMessage": "s", "name": "n", "prompt": "p", "settings": {}, "welcomeMessage": "w"})" },
        { "createConversationWithHead", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.createConversationWithHead ("r5", "copy", [note] (std::shared_ptr<oq::Conversation> c) { note (describe (*c)); }, e); },
          Reply::raw (201, R"({"conversation": {"id": "c2", "roundIds": []}})"), "POST", "/rounds/r5/conversations", R"({"name": "copy"})" },
        { "getConversation", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.getConversation ("c1", [note] (std::shared_ptr<oq::Conversation> c) { note (describe (*c)); }, e); },
          Reply::raw (200, R"({"conversation": {"id": "c1", "roundIds": []}})"), "GET", "/conversations/c1", "" },
        { "listConversations", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.listConversations ("p1", "d", "L", 20, [note] (const std::vector<std::shared_ptr<oq::Conversation>>& c, const juce::String& l)
                                 { note (describeAll (c) + " " + l); }, e); },
          Reply::raw (200, R"({"conversations": [], "link": "n"})"), "GET", "/products/p1/conversations?digest=d&count=20&link=L", "" },
        { "getRound", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.getRound ("r1", [note] (std::shared_ptr<oq::Round> r) { note (describe (*r)); }, e); },
          Reply::raw (200, describedRound), "GET", "/rounds/r1", "" },
        { "requestDescription", [note] (oq::OqApi& a, oq::ErrorCallback e)
          { a.requestDescription ("r1", oq::AssistantServer::high, 2, [note] (std::shared_ptr<oq::Round> r) { note (describe (*r)); }, e); },
          Reply::raw (200, describedRound), "PATCH", "/rounds/r1", R"({"verbosity": "high", "descriptionModelId": 2})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services.clearRequests();
        services.script (Route::any(), c.reply);
        // Has to happen before the call: text left over from the previous row would end the wait
        // at once.
        summary->clear();

        juce::String error;
        c.call (*signedApi, [&error] (std::optional<int>, std::optional<int>, const juce::String& message) { error = message; });
        // Waits by pumping the message loop, so that callbacks posted to this thread can run
        // meanwhile. Either callback ends the wait, and the check of the error text then tells
        // which one came.
        ASSERT_TRUE (oqtest::pumpUntil ([&] { return summary->isNotEmpty() || error.isNotEmpty(); }));

        EXPECT_EQ (error, "");
        ASSERT_EQ (services.requestCount(), 1u);
        const auto request = *services.lastRequest();
        EXPECT_EQ (request.method, c.method);
        EXPECT_EQ (request.target, c.target);
        EXPECT_EQ (request.body, c.body);
        // The token is the one issued before the session file was written, so this ties the
        // request to the stored session.
        EXPECT_EQ (request.bearerToken(), tokens.accessToken);
    }

    // The models were listed by the first row, and their cache entry has to survive the operations
    // after it.
    EXPECT_EQ (signedApi->modelCache->get (3)->name, "vendor/a");
    // This API was created in the test body, so TearDown(), which releases only the fixture's own,
    // does not cover it.
    oq::ReleaseApi (signedApi);
}
