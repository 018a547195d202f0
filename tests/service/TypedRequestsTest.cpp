/*
 * Sends typed GET, PATCH and POST requests to a scripted local service and checks what reaches the
 * success or the error callback. The send helper starts one request and returns a Report that
 * whichever callback runs will fill. Each request test therefore scripts its reply first where it
 * needs one, then sends, then waits on the report's call record before it reads the other fields.
 * The last test needs no service: it hands reply values straight to the two functions that take an
 * error code and a message out of them.
 */
#include "service/ServiceRecords.h"
#include "service/TypedRequests.h"

#include "FakeServiceFixture.h"

using namespace oqfake;
using namespace std::chrono_literals;

namespace
{
    /** What a typed request delivered: the record's id on success, else the report. */
    struct Report
    {
        // Marked by noteCall from inside the callback. A test waits on it before it reads the
        // fields below, which are still empty until then.
        std::shared_ptr<oqtest::CallRecord> record;
        std::optional<juce::String> success;
        // Empty after a success and also after a transport failure, so these two alone do not tell
        // the outcomes apart.
        std::optional<int> httpStatus, errorCode;
        juce::String message;
    };

    struct Expected
    {
        bool success;
        // Compared only for rows that expect a failure.
        std::optional<int> httpStatus, errorCode;
        juce::String message;
    };

    struct StatusCase
    {
        // Goes into the failure output through SCOPED_TRACE, so a failing row can be told from its
        // neighbours.
        const char* name;
        const char* method;
        Reply reply;
        Expected expected;
    };

    // Expected whenever the status is the right one but the body does not parse into the record,
    // whichever kind of exception the parse threw.
    const juce::String malformed ("Could not decode object. Payload malformed or incomplete");

    // The fallback when the reply holds no usable error text: noDetails (503) is "HTTP 503 with no
    // details from the server".
    juce::String noDetails (int status)
    {
        return "HTTP " + juce::String (status) + " with no details from the server";
    }

    Expected succeeds() { return { true, std::nullopt, std::nullopt, {} }; }

    Expected fails (std::optional<int> status, std::optional<int> code, const juce::String& message)
    {
        return { false, status, code, message };
    }

    class TypedRequestsTest : public oqtest::FakeServiceFixture
    {
    protected:
        /** GET and PATCH read a Conversation, POST a PlanEntry: the two records whose
            parse can throw, with different kinds of exception. */
        std::shared_ptr<Report> send (const juce::String& method, std::optional<juce::URL> base = std::nullopt)
        {
            // The callbacks hold their own shared pointers to the report, so it outlives this
            // function for a reply that comes later.
            auto report = std::make_shared<Report>();
            report->record = newRecord();
            // True until the request function has returned. The callbacks pass its current value
            // to noteCall, so the record can tell a call made inside the request function from a
            // later one. It is shared because a plain copy in the lambdas would never see the
            // change to false.
            auto initiating = std::make_shared<bool> (true);
            const auto url = base.value_or (serviceUrl());

            const oq::ErrorCallback onError = [report, initiating] (std::optional<int> status, std::optional<int> code, const juce::String& message)
            {
                noteCall (*report->record, *initiating);
                report->httpStatus = status;
                report->errorCode = code;
                report->message = message;
            };

            // Takes only a text so that both record types can share it: the typed lambdas below
            // pass on a conversation's id or a plan entry's section.
            const auto succeeded = [report, initiating] (const juce::String& id)
            {
                noteCall (*report->record, *initiating);
                report->success = id;
            };

            const auto body = juce::JSON::parse (R"({"sent": true})");

            // Any method text other than "GET" and "PATCH" is sent as a POST.
            if (method == "GET")
                oq::sendGetRequest<oq::Conversation> (scheduler, nullptr, url, "conversations/c1",
                                                      [succeeded] (std::shared_ptr<oq::Conversation> c) { succeeded (c->id); }, onError);
            else if (method == "PATCH")
                oq::sendPatchRequest<oq::Conversation> (scheduler, nullptr, url, "conversations/c1", body,
                                                        [succeeded] (std::shared_ptr<oq::Conversation> c) { succeeded (c->id); }, onError);
            else
                oq::sendPostRequest<oq::PlanEntry> (scheduler, nullptr, url, "conversations/c1", body,
                                                    [succeeded] (std::shared_ptr<oq::PlanEntry> p) { succeeded (p->section); }, onError);

            *initiating = false;
            // The report may still be empty here; only its record tells when a callback has run.
            return report;
        }
    };
} // namespace

// Success needs the exact status, 200 for GET and PATCH and 201 for POST. A well-formed plan
// answered with 200 is thus a failure that reports status 200, and its text comes from the body
// when that names an error.
TEST_F (TypedRequestsTest, eachMethodSucceedsOnlyOnItsStatusAndReportsTheRest)
{
    // Both bodies put "c1" in the field that send passes on, so one check serves every row that
    // succeeds.
    const auto conversation = R"({"id": "c1", "roundIds": []})";
    const auto plan = R"({"section": "c1", "parameters": []})";
    const juce::String portalStart ("HTTP 502 returned a page that is not JSON (starts with \"<!DOCTYPE html>");

    // The error text is the first of errorMessage, message and error that is not empty once read
    // as text. In the 422 row errorMessage is null and gives nothing, message is the number 5 and
    // gives "5", and error is not reached. An errorCode given as the text "12" still counts as 12.
    const std::vector<StatusCase> cases {
        { "GET 200", "GET", Reply::raw (200, conversation), succeeds() },
        { "PATCH 200", "PATCH", Reply::raw (200, conversation), succeeds() },
        { "POST 201", "POST", Reply::raw (201, plan), succeeds() },
        { "POST answered 200", "POST", Reply::raw (200, plan), fails (200, std::nullopt, noDetails (200)) },
        { "POST answered 200 naming an error", "POST", Reply::raw (200, R"({"message": "use 201"})"), fails (200, std::nullopt, "use 201") },
        { "GET answered 201", "GET", Reply::raw (201, conversation), fails (201, std::nullopt, noDetails (201)) },
        { "PATCH answered 201", "PATCH", Reply::raw (201, conversation), fails (201, std::nullopt, noDetails (201)) },
        { "GET answered 204", "GET", Reply::empty (204), fails (204, std::nullopt, noDetails (204)) },
        { "conversation without roundIds", "GET", Reply::raw (200, R"({"id": "c1"})"), fails (200, std::nullopt, malformed) },
        { "empty reply of the expected status", "PATCH", Reply::empty (200), fails (200, std::nullopt, malformed) },
        { "plan entry whose parameters are text", "POST", Reply::raw (201, R"({"parameters": "x"})"), fails (201, std::nullopt, malformed) },
        { "error code and message", "GET", Reply::raw (400, R"({"errorMessage": "", "message": "m", "errorCode": 7})"), fails (400, 7, "m") },
        { "error text only", "GET", Reply::raw (500, R"({"error": "e"})"), fails (500, std::nullopt, "e") },
        { "error code as text", "GET", Reply::raw (409, R"({"errorCode": "12"})"), fails (409, 12, noDetails (409)) },
        { "first non-empty text wins", "POST", Reply::raw (422, R"({"errorMessage": null, "message": 5, "error": "later"})"), fails (422, std::nullopt, "5") },
        { "errorMessage before message", "GET", Reply::raw (403, R"({"errorMessage": "first", "message": "second"})"), fails (403, std::nullopt, "first") },
        { "empty error body", "GET", Reply::empty (503), fails (503, std::nullopt, noDetails (503)) },
        { "array error body", "GET", Reply::raw (500, R"([{"message": "m"}])"), fails (500, std::nullopt, noDetails (500)) },
        { "unauthorised without a sign-in", "GET", Reply::error (401, "Unauthorized"), fails (401, std::nullopt, "Unauthorized") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drops the previous row's requests, so that lastRequest can only return one made by this
        // row.
        services.clearRequests();
        // The route takes any method, so a request sent with the wrong one still gets its reply
        // and shows up in the method check below.
        services.script (Route::anyMethod ("conversations/c1"), c.reply);

        const auto report = send (c.method);
        ASSERT_TRUE (awaitCall (*report->record));

        const auto request = *services.lastRequest();
        EXPECT_EQ (request.method, c.method);
        // The method is wrapped in a std::string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ (request.body, std::string (c.method) == "GET" ? "" : R"({"sent": true})");

        EXPECT_EQ (report->success.has_value(), c.expected.success);

        if (c.expected.success)
        {
            EXPECT_EQ (report->success, juce::String ("c1"));
            continue;
        }

        EXPECT_EQ (report->httpStatus, c.expected.httpStatus);
        EXPECT_EQ (report->errorCode, c.expected.errorCode);
        EXPECT_EQ (report->message, c.expected.message);
    }
}

// A page that is not JSON counts as a transport failure although a status did arrive: 502 appears
// in the message only, and httpStatus stays empty.
TEST_F (TypedRequestsTest, transportFailuresCarryNoStatusAndNoCode)
{
    services.script (Route::get ("conversations/c1"), Reply::captivePortal (502));
    const auto notJson = send ("GET");
    ASSERT_TRUE (awaitCall (*notJson->record));
    EXPECT_FALSE (notJson->httpStatus.has_value());
    EXPECT_FALSE (notJson->errorCode.has_value());
    EXPECT_TRUE (notJson->message.startsWith ("HTTP 502 returned a page that is not JSON")) << notJson->message;

    // This request goes to a port that refuses connections instead of the fixture's service, so
    // the route scripted above plays no part.
    const auto unreachable = send ("POST", juce::URL ("http://127.0.0.1:" + juce::String (FakeServices::refusedPort())));
    ASSERT_TRUE (awaitCall (*unreachable->record));
    EXPECT_FALSE (unreachable->httpStatus.has_value());
    EXPECT_FALSE (unreachable->errorCode.has_value());
    EXPECT_EQ (unreachable->message, "Could not reach 127.0.0.1 (connection failed)");
}

// A bare text or number is no error report, even when the text is "message". Within an object, an
// errorCode that is present is converted to int, so null gives 0 and 7.9 gives 7; only a missing
// one gives no code.
TEST (ApiErrorReport, readsTheReplyOnlyWhenItIsAnObject)
{
    EXPECT_EQ (oq::apiErrorMessage (418, juce::var ("message")), noDetails (418));
    EXPECT_EQ (oq::apiErrorMessage (418, juce::JSON::parse (R"({"message": ""})")), noDetails (418));
    EXPECT_EQ (oq::apiErrorCode (juce::var (7)), std::nullopt);
    EXPECT_EQ (oq::apiErrorCode (juce::JSON::parse (R"({"errorCode": null})")), std::optional<int> (0));
    EXPECT_EQ (oq::apiErrorCode (juce::JSON::parse (R"({"errorCode": 7.9})")), std::optional<int> (7));
    EXPECT_EQ (oq::apiErrorCode (juce::JSON::parse (R"({"other": 1})")), std::nullopt);
}
