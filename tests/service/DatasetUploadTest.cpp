/*
 * Uploads datasets through an OqApi to loopback fake services and checks both the requests they
 * receive and the outcome the caller is told. An upload runs in two steps: a POST creates the
 * record, then a PUT sends the content to the url in the record's reply. A test scripts the
 * replies first, then starts the upload and pumps messages on its own thread until a callback
 * fills in the Outcome. The fixture keeps the outcomes it hands out, so that TearDown can check
 * them again once the message queue has drained.
 */
#include "platform/SettingsFolder.h"
#include "service/OqApi.h"
#include "support/Pump.h"
#include "support/QueuedMessages.h"

#include "FakeServices.h"

#include <liboq.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace oqfake;
using namespace std::chrono_literals;

namespace
{

// The star stands for the product id, so this route covers "/products/p1/datasets". The redirect
// target "moved/content" matches neither route and has to be named separately where it is used.
const Route createRoute = Route::post ("products/*/datasets");
const Route contentRoute = Route::put ("upload/*");

/** What an upload delivered. */
struct Outcome
{
    // Both callbacks raise this one count, so a success followed by a failure gives 2 and breaks
    // the limit in TearDown.
    int calls = 0;
    // Set with |=, so a later call on the right thread cannot clear it.
    bool offMessageThread = false;
    std::shared_ptr<oq::Dataset> dataset;
    // Both stay empty after a success, and also after failures with no HTTP status to report, such
    // as a record reply without a url.
    std::optional<int> httpStatus, errorCode;
    juce::String message;
};

/** The loopback fake services and an OqApi signed in to them; the test thread is the
    message thread. */
class DatasetUploadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (services.start());
        const auto tokens = services.issueTokens();
        // The session has to be on disk before CreateApi runs, because the signed-in state is
        // expected straight afterwards with no messages pumped. The file name carries the same
        // "upload" as the last config field.
        ASSERT_TRUE (oq::getSettingsFolder().getChildFile (".upload.session").replaceWithText (juce::String (tokens.toJson().dump())));

        // The config only points into this string, so it must live until CreateApi returns. The
        // added slash also tests how addresses are joined: the create request is still expected at
        // "/products/p1/datasets", with a single slash in front.
        const auto url = services.baseUrl() + "/";
        const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), "client", "upload" };
        api = oq::CreateApi (&config, 4);
        ASSERT_NE (api, nullptr);
        ASSERT_EQ (api->getAuth()->getState(), oq::Auth::State::signedIn);
    }

    void TearDown() override
    {
        // Null when SetUp failed early, since googletest still runs TearDown then, or when the
        // test released the api itself and cleared the pointer.
        if (api != nullptr)
            oq::ReleaseApi (api);

        // Comes after the release, because the api holds a share of the GUI guard, and before the
        // checks below, so that callbacks still queued are counted too.
        EXPECT_TRUE (oqtest::pumpUntilGuiShutDown());

        for (const auto& outcome : outcomes)
        {
            // At most one rather than exactly one: an api released before its upload finished may
            // report nothing.
            EXPECT_LE (outcome->calls, 1);
            EXPECT_FALSE (outcome->offMessageThread);
        }
    }

    /** Starts an upload of content; its outcome fills in later. */
    std::shared_ptr<Outcome> start (const juce::var& content, const juce::String& description = "warm pads")
    {
        // The callbacks hold their own share, so a report that comes after a failed assertion has
        // ended the test still writes to a live object.
        auto outcome = std::make_shared<Outcome>();
        outcomes.push_back (outcome);
        const auto onMessageThread = [] { return juce::MessageManager::getInstance()->isThisTheMessageThread(); };

        api->uploadDataset ("p1", "Pads", description, schema(), "0123abcd", content,
                            [outcome, onMessageThread] (std::shared_ptr<oq::Dataset> dataset)
                            {
                                ++outcome->calls;
                                outcome->offMessageThread |= ! onMessageThread();
                                outcome->dataset = std::move (dataset);
                            },
                            [outcome, onMessageThread] (std::optional<int> status, std::optional<int> code, const juce::String& message)
                            {
                                ++outcome->calls;
                                outcome->offMessageThread |= ! onMessageThread();
                                outcome->httpStatus = status;
                                outcome->errorCode = code;
                                outcome->message = message;
                            });
        // This thread is the message thread and has dispatched nothing since the call began, so
        // however fast the services answer, a correctly queued report cannot have run yet.
        EXPECT_EQ (outcome->calls, 0) << "reported inside the call";
        return outcome;
    }

    /** Uploads content and waits for the outcome. */
    std::shared_ptr<Outcome> upload (const juce::var& content = examples(), const juce::String& description = "warm pads")
    {
        auto outcome = start (content, description);
        // A timeout is recorded as a failure but the outcome is still returned, with calls at 0
        // and no dataset, so callers must check it before using the dataset.
        EXPECT_TRUE (oqtest::pumpUntil ([&] { return outcome->calls > 0; }, 20000));
        return outcome;
    }

    static juce::var schema() { return juce::JSON::parse (R"({"type": "object", "properties": {"gain": {"type": "number"}}})"); }

    static juce::var examples()
    {
        return juce::JSON::parse (R"([{"name": "Pad 2", "category": "Pads", "tags": ["warm"], "settings": {"gain": 0.5, "label": "\u00e9"}}])");
    }

    /** The members of a JSON object text, in order. */
    static juce::StringArray memberNames (const std::string& text)
    {
        juce::StringArray names;

        // JUCE keeps properties in the order they were parsed, so the result also shows the order
        // on the wire. Text that is not a JSON object gives an empty list.
        const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text.c_str()));

        if (auto* object = parsed.getDynamicObject())
            for (const auto& property : object->getProperties())
                names.add (property.name.toString());

        return names;
    }

    /** Lets the held record reply go and returns once its outcome is queued on the
        message thread, which has dispatched nothing in between. */
    bool releaseRecordUntilItsReplyIsQueued()
    {
        // Empties the queue first, so that the message waited for below is the one for the
        // record's reply and not an older one.
        oqtest::dispatchPendingMessages();
        services.releaseHeldReplies();
        return oqtest::waitUntilMessageQueued();
    }

    FakeServices services;
    oq::OqApi* api = nullptr;
    std::vector<std::shared_ptr<Outcome>> outcomes;
};

TEST_F (DatasetUploadTest, theRecordIsCreatedThenTheContentGoesToItsAddressWithoutTheBearer)
{
    const auto outcome = upload();

    ASSERT_NE (outcome->dataset, nullptr) << outcome->message;
    // Looks the record up on the service's side by the id the client was given, so the two ends
    // are compared and not just the client with itself.
    const auto record = services.assistant().dataset (outcome->dataset->id.toStdString());
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (outcome->dataset->url.toStdString(), record->url);

    const auto create = services.lastRequest (createRoute);
    ASSERT_TRUE (create.has_value());
    EXPECT_EQ (create->target, "/products/p1/datasets");
    EXPECT_FALSE (create->bearerToken().empty());
    // Joining the names makes the comparison depend on their order as well as on their presence.
    EXPECT_EQ (memberNames (create->body).joinIntoString (","), "name,description,schema,schemaHash");
    EXPECT_EQ (record->name, "Pads");
    EXPECT_EQ (record->description, "warm pads");
    EXPECT_EQ (record->schemaHash, "0123abcd");
    // The expected schema goes from JUCE text through the services' own JSON type, so both sides
    // are dumped by the same writer and differences in layout do not matter.
    EXPECT_EQ (record->schema.dump(), Json::parse (juce::JSON::toString (schema(), true).toStdString())->dump());

    const auto content = services.lastRequest (contentRoute);
    ASSERT_TRUE (content.has_value());
    EXPECT_EQ ("http://127.0.0.1:" + std::to_string (services.port()) + content->target, record->url);
    // The create request above did carry a token, so its absence here is a choice made for the
    // content request and not a sign of being signed out.
    EXPECT_FALSE (content->header ("Authorization").has_value());
    EXPECT_EQ (content->header ("Content-Type").value_or (""), "application/x-www-form-urlencoded");
    EXPECT_EQ (content->header ("Content-Length").value_or (""), std::to_string (content->body.size()));

    // The multi-line layout of juce::JSON, as the service receives it.
    EXPECT_EQ (content->body,
               "[\r\n  {\r\n    \"name\": \"Pad 2\",\r\n    \"category\": \"Pads\",\r\n    \"tags\": [\r\n      \"warm\"\r\n    ],\r\n"
               "    \"settings\": {\r\n      \"gain\": 0.5,\r\n      \"label\": \"\\u00e9\"\r\n    }\r\n  }\r\n]");
    EXPECT_EQ (record->uploadedContent, content->body);
}

TEST_F (DatasetUploadTest, anEmptyDescriptionAndAnEmptyContentAreStillSent)
{
    // An empty array, not a void value, so there is still a body to send: the two characters "[]".
    const auto outcome = upload (juce::var (juce::Array<juce::var>()), "");

    ASSERT_NE (outcome->dataset, nullptr) << outcome->message;
    const auto create = services.lastRequest (createRoute);
    EXPECT_EQ (memberNames (create->body).joinIntoString (","), "name,description,schema,schemaHash");
    // The member names show that the description is present; this shows that its value is an empty
    // string.
    EXPECT_EQ (juce::JSON::parse (juce::String (create->body))["description"], juce::var (juce::String()));
    EXPECT_EQ (services.lastRequest (contentRoute)->body, "[]");
}

TEST_F (DatasetUploadTest, aSignedAddressIsUsedExactlyAsTheServiceGaveIt)
{
    // Each part would change if the address were decoded and encoded again: the plus sign, the
    // escapes %2F and %3D, the parameter with no value and the tilde.
    services.assistant().setUploadQuery ("sig=a+b%2Fc%3D&empty=&x=~y");
    const auto outcome = upload();

    ASSERT_NE (outcome->dataset, nullptr) << outcome->message;
    EXPECT_EQ (services.lastRequest (contentRoute)->query(), "sig=a+b%2Fc%3D&empty=&x=~y");
}

TEST_F (DatasetUploadTest, eachFailureIsReportedOnceAndAFailedRecordSendsNoContent)
{
    struct Case
    {
        const char* label;
        // A null script selects the refused-port reply that the loop sets up itself.
        std::function<void (FakeServices&)> script;
        std::optional<int> status, code;
        const char* message;
        // 0 where the upload ends before a PUT reaches the services, 1 where the PUT arrived and
        // its answer was the failure.
        size_t contentRequests;
    };

    const auto badAddress = [] (const char* url)
    {
        // Edits the reply the service would have given, so the record is otherwise genuine and
        // only its url is bad. The pointer is captured by value and refers to a string literal, so
        // it is still valid when the reply is made.
        return [url] (FakeServices& s) { s.scriptServiceReply (createRoute, [url] (Reply r) { return r.withMember ("url", url); }); };
    };

    // The accepted statuses are narrow: a record answered 200 fails, and so does content answered
    // 201 or 204. The error code arrives as the string "12" and is reported as the number 12.
    // Refused redirects report no status, although the services did answer with one.
    const Case cases[] = {
        { "record answered 200", [] (FakeServices& s) { s.script (createRoute, Reply::json (200, Json::object ({ { "id", "d1" }, { "url", "http://127.0.0.1:9/x" } }))); },
          200, std::nullopt, "HTTP 200 with no details from the server", 0 },
        { "record refused", [] (FakeServices& s) { s.script (createRoute, Reply::json (409, Json::object ({ { "message", "name taken" }, { "errorCode", "12" } }))); },
          409, 12, "name taken", 0 },
        { "no url", [] (FakeServices& s) { s.scriptServiceReply (createRoute, [] (Reply r) { return r.withoutMember ("url"); }); },
          std::nullopt, std::nullopt, "server did not provide upload URL", 0 },
        { "empty url", badAddress (""), std::nullopt, std::nullopt, "server did not provide upload URL", 0 },
        { "content answered 201", [] (FakeServices& s) { s.script (contentRoute, Reply::empty (201)); },
          201, std::nullopt, "Upload failed, HTTP status code 201", 1 },
        { "content answered 204", [] (FakeServices& s) { s.script (contentRoute, Reply::empty (204)); },
          204, std::nullopt, "Upload failed, HTTP status code 204", 1 },
        { "content refused", [] (FakeServices& s) { s.script (contentRoute, Reply::error (403, "signature")); },
          403, std::nullopt, "Upload failed, HTTP status code 403", 1 },
        { "content connection closed", [] (FakeServices& s) { s.script (contentRoute, Reply::closeWithoutReply()); },
          std::nullopt, std::nullopt, "Server returned malformed HTTP response", 1 },
        { "content redirected by a 302", [] (FakeServices& s) { s.script (contentRoute, Reply::redirect (s.baseUrl() + "/moved/content", 302)); },
          std::nullopt, std::nullopt, "Upload failed: redirected in a way that would lose the request's content", 1 },
        { "content redirected to ftp", [] (FakeServices& s) { s.script (contentRoute, Reply::redirect ("ftp://127.0.0.1:" + std::to_string (s.port()) + "/x")); },
          std::nullopt, std::nullopt, "Upload failed: redirected to an address that is not http or https", 1 },
        { "address of a file", badAddress ("file:///etc/hostname"), std::nullopt, std::nullopt, "Server returned malformed HTTP response", 0 },
        { "address without a host", badAddress ("http:///upload/x"), std::nullopt, std::nullopt, "Server returned malformed HTTP response", 0 },
        { "address refusing connections", nullptr, std::nullopt, std::nullopt, "Server returned malformed HTTP response", 0 },
    };

    for (const auto& c : cases)
    {
        // The services are shared by all cases, so without this the counts of requests below would
        // add up from case to case.
        services.clearRequests();

        if (c.script != nullptr)
            c.script (services);
        else
            services.scriptServiceReply (createRoute, [] (Reply r)
            {
                return r.withMember ("url", "http://127.0.0.1:" + std::to_string (FakeServices::refusedPort()) + "/upload/x");
            });

        const auto outcome = upload();

        EXPECT_EQ (outcome->dataset, nullptr) << c.label;
        EXPECT_EQ (outcome->httpStatus, c.status) << c.label;
        EXPECT_EQ (outcome->errorCode, c.code) << c.label;
        EXPECT_EQ (outcome->message, c.message) << c.label;
        EXPECT_EQ (services.requestCount (createRoute), 1u) << c.label;
        EXPECT_EQ (services.requestCount (contentRoute), c.contentRequests) << c.label;
        // Shows that the scripted reply was really used. One left over would be given to the next
        // case and make it fail for the wrong reason.
        EXPECT_EQ (services.pendingScripts(), 0u) << c.label;
    }
}

TEST_F (DatasetUploadTest, aPutAnsweredTwoHundredSucceedsWithTheRecordOfThePost)
{
    // The PUT's answer names a different id and url, so a dataset built from it instead of from
    // the POST's answer would be noticed.
    services.script (contentRoute, Reply::json (200, Json::object ({ { "id", "other" }, { "url", "elsewhere" } })));
    const auto outcome = upload();

    ASSERT_NE (outcome->dataset, nullptr) << outcome->message;
    EXPECT_NE (outcome->dataset->id, "other");
    EXPECT_TRUE (services.assistant().dataset (outcome->dataset->id.toStdString()).has_value());
}

TEST_F (DatasetUploadTest, aTemporaryOrPermanentRedirectOfTheContentKeepsItsMethodAndBody)
{
    for (const auto status : { 307, 308 })
    {
        SCOPED_TRACE (status);
        services.clearRequests();
        services.script (contentRoute, Reply::redirect (services.baseUrl() + "/moved/content", status));
        // Accepts any method, so that a redirect followed with a GET would still be recorded and
        // then fail the comparison with PUT below.
        services.script (Route::anyMethod ("moved/content"), Reply::empty (200));

        const auto outcome = upload();
        ASSERT_NE (outcome->dataset, nullptr) << outcome->message;

        const auto first = services.lastRequest (contentRoute);
        const auto moved = services.lastRequest (Route::anyMethod ("moved/content"));
        ASSERT_TRUE (first.has_value());
        ASSERT_TRUE (moved.has_value());
        EXPECT_EQ (moved->method, "PUT");
        EXPECT_EQ (moved->body, first->body);
        // Two empty bodies would also be equal, so the comparison above proves nothing without
        // this.
        EXPECT_FALSE (moved->body.empty());
    }
}

TEST_F (DatasetUploadTest, aContentUploadCutOffByTheShutdownReportsTheBrokenResponse)
{
    services.script (contentRoute, Reply::hang());
    const auto outcome = start (examples());
    // One held reply means that the PUT has arrived and its worker is waiting for an answer, which
    // is the moment the release has to hit.
    ASSERT_TRUE (oqtest::pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));

    // The exchange clears the member before the release, so TearDown does not release the same
    // handle again.
    oq::ReleaseApi (std::exchange (api, nullptr));
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return outcome->calls > 0; }, 20000));

    EXPECT_EQ (outcome->dataset, nullptr);
    EXPECT_EQ (outcome->message, "Server returned malformed HTTP response");
}

TEST_F (DatasetUploadTest, aSchedulerShutDownWhenTheRecordArrivesReportsUploadCancelled)
{
    // Holding the record's reply lets the test choose what happens between its arrival and the
    // start of the PUT.
    services.scriptServiceReply (createRoute, [] (Reply r) { return r.withHold(); });
    const auto outcome = start (examples());
    ASSERT_TRUE (oqtest::pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));

    ASSERT_TRUE (releaseRecordUntilItsReplyIsQueued());
    // The reply is queued but not yet dispatched, so when its handler runs it finds a scheduler
    // that takes no more work. The upload then ends with a report and without a PUT.
    api->scheduler->shutdown (10000);
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return outcome->calls > 0; }, 20000));

    EXPECT_EQ (outcome->httpStatus, std::nullopt);
    EXPECT_EQ (outcome->message, "Upload cancelled");
    EXPECT_EQ (services.requestCount (contentRoute), 0u);
}

TEST_F (DatasetUploadTest, anApiReleasedWhenTheRecordArrivesReportsNothing)
{
    services.scriptServiceReply (createRoute, [] (Reply r) { return r.withHold(); });
    const auto outcome = start (examples());
    ASSERT_TRUE (oqtest::pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));

    ASSERT_TRUE (releaseRecordUntilItsReplyIsQueued());
    // Unlike a mere scheduler shutdown, this drops the api itself while the reply is still queued,
    // and the caller then hears nothing at all.
    oq::ReleaseApi (std::exchange (api, nullptr));
    // There is no call to wait for, so the queue is pumped to its end to give a wrong report the
    // chance to appear before the count is checked.
    ASSERT_TRUE (oqtest::pumpUntilGuiShutDown());

    EXPECT_EQ (outcome->calls, 0);
    EXPECT_EQ (services.requestCount (contentRoute), 0u);
}

TEST_F (DatasetUploadTest, aRecordRefusedForAnExpiredTokenIsSentAgainRenewedAndTheContentStillGoesWithoutIt)
{
    services.setRequireBearer (true);
    // The client still holds its old token and learns only from the refused create that it is no
    // longer accepted. Hence the two creates below, with different tokens.
    services.revokeAccessTokens();
    const auto outcome = upload();

    ASSERT_NE (outcome->dataset, nullptr) << outcome->message;
    const auto creates = services.requests (createRoute);
    ASSERT_EQ (creates.size(), 2u);
    EXPECT_NE (creates[0].bearerToken(), creates[1].bearerToken());
    ASSERT_EQ (services.requestCount (contentRoute), 1u);
    EXPECT_FALSE (services.lastRequest (contentRoute)->header ("Authorization").has_value());
}

/** An object of the content that notes the threads it is written on. */
struct ThreadNotingObject : juce::DynamicObject
{
    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override
    {
        {
            // The writing happens on another thread than the one that reads the list, so both take
            // the lock. It is let go before the base class writes the members.
            const std::lock_guard<std::mutex> guard (lock);
            threads.push_back (std::this_thread::get_id());
        }

        // The base class does the actual writing, so noting the thread does not alter the text.
        juce::DynamicObject::writeAsJSON (out, indentLevel, allOnOneLine, maximumDecimalPlaces);
    }

    std::mutex lock;
    std::vector<std::thread::id> threads;
};

TEST_F (DatasetUploadTest, theContentIsWrittenOffTheMessageThreadAsJuceWritesIt)
{
    auto* noting = new ThreadNotingObject();
    // Takes shared ownership of the raw pointer, which stays usable for as long as this value
    // lives. The content below refers to the same object, not to a copy.
    const juce::var notingValue (noting);
    noting->setProperty ("name", juce::String::fromUTF8 ("Pad \xc3\xa9"));
    // The gain has more digits than the 15 decimal places used for the expected text, so a
    // different rounding would show up in the body.
    noting->setProperty ("settings", juce::JSON::parse (R"({"gain": 0.1234567890123456789, "list": [1, 2.5, "x"], "empty": {}})"));
    const juce::var content (juce::Array<juce::var> { notingValue, examples()[0] });

    const auto outcome = upload (content);
    ASSERT_NE (outcome->dataset, nullptr) << outcome->message;

    {
        const std::lock_guard<std::mutex> guard (noting->lock);
        // With an empty list the loop below would pass without having checked anything.
        ASSERT_FALSE (noting->threads.empty());

        for (const auto& thread : noting->threads)
            EXPECT_NE (thread, std::this_thread::get_id()) << "written on the message thread";
    }

    // Must come after the thread checks: this writes the noting object on the test thread and so
    // adds that thread's id to the list.
    const auto expected = juce::JSON::toString (content, false, 15);
    EXPECT_EQ (services.lastRequest (contentRoute)->body, expected.toStdString()) << "byte for byte";
}

TEST_F (DatasetUploadTest, aContentOfSeveralMegabytesArrivesWhole)
{
    juce::Array<juce::var> many;

    for (int i = 0; i < 2000; ++i)
    {
        auto* settings = new juce::DynamicObject();
        const juce::var settingsValue (settings);

        // The values differ between presets and parameters, so lost or swapped parts would show:
        // preset 3 has 2.003 for parameter2.
        for (int p = 0; p < 50; ++p)
            settings->setProperty ("parameter" + juce::String (p), i * 0.001 + p);

        auto* example = new juce::DynamicObject();
        example->setProperty ("name", "Preset " + juce::String (i));
        example->setProperty ("category", "Pads");
        example->setProperty ("tags", juce::Array<juce::var>());
        example->setProperty ("settings", settingsValue);
        many.add (juce::var (example));
    }

    const juce::var content (many);
    const auto outcome = upload (content);

    ASSERT_NE (outcome->dataset, nullptr) << outcome->message;
    const auto received = services.lastRequest (contentRoute)->body;
    // 2000 presets with 50 parameters make 100000 entries. A quoted name alone takes at least 12
    // bytes, so the body is well above 1048576 bytes.
    EXPECT_GT (received.size(), 1u << 20);
    // The received text is parsed and written again on one line, so this compares the values and
    // leaves the layout aside.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (juce::String::fromUTF8 (received.c_str())), true),
               juce::JSON::toString (content, true));
}

} // namespace
