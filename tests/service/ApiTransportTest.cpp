/*
 * Drives the API transport against a local fake service and checks what reaches the wire and what
 * reaches the caller. Most tests script a reply for a route, send through the fixture, pump until
 * a callback has been noted, then inspect the delivery and the requests the fake recorded. A
 * request ends either in onResponse with a status and parsed JSON, or in onError with a readable
 * text. Later tests cover time-outs, shutdown, the limit of six parallel requests and connection
 * reuse.
 */
#include "service/ApiTransport.h"
#include "service/TransportTexts.h"
#include "signin/Auth.h"

#include "FakeServiceFixture.h"

#include <atomic>
#include <mutex>
#include <set>

using namespace oqfake;
using namespace std::chrono_literals;

namespace
{
    // Begins with a full stop because it is appended straight to the message, after the closing
    // bracket of the snippet or after "not JSON".
    const juce::String wifiAdvice (". If you are on public Wi-Fi, open a browser to complete the network sign-in, then retry.");

    /** What sendApiRequest delivered. */
    struct Delivery
    {
        std::shared_ptr<oqtest::CallRecord> record;
        std::optional<int> status; // set when onResponse ran
        juce::var reply;
        juce::String error;        // set when onError ran
    };

    // Adds sending helpers to the fixture, which supplies the scheduler, the fake services and the
    // call records.
    class ApiTransportTest : public oqtest::FakeServiceFixture
    {
    protected:
        // Starts a request and returns at once, usually before an outcome exists. Wait on the
        // record before reading the other fields. The callbacks share ownership of the delivery,
        // so it outlives a test that drops its own pointer. Without a base the request goes to the
        // fake.
        std::shared_ptr<Delivery> send (const juce::String& method,
                                        const juce::String& path,
                                        const juce::var& body = {},
                                        std::shared_ptr<oq::Auth> auth = nullptr,
                                        std::optional<juce::URL> base = std::nullopt)
        {
            auto delivery = std::make_shared<Delivery>();
            delivery->record = newRecord();
            // True only until sendApiRequest has returned, so each callback can tell noteCall
            // whether it ran inside that call or later. It is shared because the callbacks may
            // outlive this function.
            auto initiating = std::make_shared<bool> (true);

            oq::sendApiRequest (scheduler, std::move (auth), base.value_or (serviceUrl()), path, method, body,
                                [delivery, initiating] (int status, const juce::var& reply)
                                {
                                    noteCall (*delivery->record, *initiating);
                                    delivery->status = status;
                                    delivery->reply = reply;
                                },
                                [delivery, initiating] (const juce::String& message)
                                {
                                    noteCall (*delivery->record, *initiating);
                                    delivery->error = message;
                                });

            *initiating = false;
            return delivery;
        }

        // A wait that fails is recorded, but the delivery is still returned, so the caller's own
        // checks run on the unset fields.
        std::shared_ptr<Delivery> sendAndAwait (const juce::String& method, const juce::String& path, const juce::var& body = {})
        {
            auto delivery = send (method, path, body);
            EXPECT_TRUE (awaitCall (*delivery->record));
            return delivery;
        }

        // The message names the host without its port.
        juce::String couldNotReach (const juce::String& reason) const
        {
            return "Could not reach 127.0.0.1 (" + reason + ")";
        }
    };

    // One scripted reply with the outcome it must have. Whether status is set decides which
    // callback is expected and which of the remaining fields count.
    struct ReplyCase
    {
        const char* name;
        Reply reply;
        std::optional<int> status; // set: the reply reaches onResponse with this status
        const char* replyJson;     // with it: the parsed value on one line; null for a void value
        juce::String error;        // otherwise: the text given to onError
    };

    ReplyCase response (const char* name, Reply reply, int status, const char* replyJson)
    {
        return { name, std::move (reply), status, replyJson, {} };
    }

    ReplyCase failure (const char* name, Reply reply, const juce::String& error)
    {
        return { name, std::move (reply), std::nullopt, nullptr, error };
    }
} // namespace

TEST_F (ApiTransportTest, eachReplyEndsInItsOneOutcome)
{
    // The start of the portal page as the message quotes it: exactly 80 characters, hence the end
    // inside a word, with each line-break character turned into a space.
    const juce::String portalSnippet ("<!DOCTYPE html>  <html>  <head><title>Hotel Wi-Fi</title></head>  <body><h1>Welc");
    const juce::String cutOff = couldNotReach ("connection failed");
    const juce::String tooLarge ("The reply from 127.0.0.1 was larger than 32 MB and was not read");

    // The status code alone does not make a failure: 401, 404 and 500 still reach onResponse. What
    // counts is the body. Nothing or white space gives a void value, an object or array is parsed,
    // and text after a complete object is ignored. A bare 42 or "str" is refused although it is
    // valid JSON. A body cut off before its first byte is a failed connection, not an empty reply.
    const std::vector<ReplyCase> cases {
        response ("empty body", Reply::empty (200), 200, nullptr),
        response ("white space only", Reply::raw (200, bodies::whitespaceOnly), 200, nullptr),
        response ("array", Reply::raw (200, "[1, 2]"), 200, "[1, 2]"),
        response ("object followed by text", Reply::raw (200, bodies::trailingGarbage), 200, "{}"),
        response ("404 with an error object", Reply::raw (404, R"({"error": "x"})"), 404, R"({"error": "x"})"),
        response ("401 to an unsigned request", Reply::error (401, "Unauthorized"), 401, R"({"message": "Unauthorized"})"),
        response ("500 without a body", Reply::empty (500), 500, nullptr),
        failure ("bare number", Reply::raw (200, bodies::bareNumber),
                 "HTTP 200 returned a page that is not JSON (starts with \"42\")" + wifiAdvice),
        failure ("bare string", Reply::raw (200, bodies::bareString),
                 "HTTP 200 returned a page that is not JSON (starts with \"\"str\"\")" + wifiAdvice),
        failure ("captive portal", Reply::captivePortal (200),
                 "HTTP 200 returned a page that is not JSON (starts with \"" + portalSnippet + "\")" + wifiAdvice),
        failure ("HTML error page", Reply::captivePortal (502),
                 "HTTP 502 returned a page that is not JSON (starts with \"" + portalSnippet + "\")" + wifiAdvice),
        failure ("truncated JSON", Reply::raw (200, bodies::truncatedJson),
                 "HTTP 200 returned a page that is not JSON (starts with \"{\"models\": [{\"id\": 1,\")" + wifiAdvice),
        failure ("closed without a reply", Reply::closeWithoutReply(), cutOff),
        failure ("closed in the middle of the body", Reply::closeMidBody (200, R"({"models": []})", 5), cutOff),
        failure ("chunked body cut off", Reply::cutChunkedBody (200, R"({"models": []})", 5), cutOff),
        failure ("empty body cut off", Reply::closeMidBody (200, R"({"models": []})", 0), cutOff),
        failure ("deep nesting", Reply::raw (200, bodies::nestedArrays (100000)),
                 "HTTP 200 returned JSON nested more than 128 levels deep, which is not read"),
        failure ("huge announced length", Reply::endlessBodyAnnouncing (100000000000), tooLarge),
        failure ("endless chunked body", Reply::endlessBody(), tooLarge),
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Always: on a reused connection curl asks a GET once more when it ends without a reply.
        services.clearScripts();
        services.script (Route::get ("models"), c.reply, Times::always());

        const auto delivery = sendAndAwait ("GET", "models?productId=p");

        if (c.status.has_value())
        {
            EXPECT_EQ (delivery->error, "");
            EXPECT_EQ (delivery->status, c.status);

            // A void reply is checked by type, because turning it into JSON text would not tell it
            // apart from an explicit null.
            if (c.replyJson == nullptr)
                EXPECT_TRUE (delivery->reply.isVoid());
            else
                EXPECT_EQ (juce::JSON::toString (delivery->reply, true), c.replyJson);
        }
        else
        {
            EXPECT_FALSE (delivery->status.has_value());
            EXPECT_EQ (delivery->error, c.error);
        }
    }
}

TEST_F (ApiTransportTest, aGetCarriesTheJsonContentTypeAndNoBody)
{
    const auto delivery = sendAndAwait ("GET", "models?productId=p");
    // Stops the test here if nothing arrived, since the next line dereferences the last request.
    ASSERT_EQ (services.requestCount(), 1u);

    const auto request = *services.lastRequest();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.target, "/models?productId=p");
    EXPECT_EQ (request.header ("Content-Type"), std::optional<std::string> ("application/json"));
    // A GET must not announce a body, not even one of length zero.
    EXPECT_FALSE (request.header ("Content-Length").has_value());
    EXPECT_FALSE (request.header ("Authorization").has_value());
    EXPECT_EQ (request.body, "");
    EXPECT_EQ (delivery->status, 200);
}

TEST_F (ApiTransportTest, bodiesGoOutAsOneLineOfJsonWithTheirMethod)
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the new object, so no delete is needed. Both names refer
    // to the same object, so the properties set below through the pointer appear in the body.
    const juce::var body (object);
    object->setProperty ("name", "pad");
    // The void element must go out as null and keep its place in the array.
    object->setProperty ("values", juce::Array<juce::var> { 1, 2.5, juce::var() });
    object->setProperty ("nested", juce::JSON::parse (R"({"b": true})"));

    for (const auto* method : { "POST", "PATCH" })
    {
        SCOPED_TRACE (method);
        // Forgets the previous method's request, so that the last request belongs to this pass.
        services.clearRequests();
        services.script (Route::anyMethod ("rounds/r1"), Reply::raw (201, "{}"));

        const auto delivery = sendAndAwait (method, "rounds/r1", body);
        EXPECT_EQ (delivery->status, 201);

        const auto request = *services.lastRequest();
        EXPECT_EQ (request.method, method);
        EXPECT_EQ (request.target, "/rounds/r1");
        EXPECT_EQ (request.body, R"({"name": "pad", "values": [1, 2.5, null], "nested": {"b": true}})");

        // Looking a header up by name yields a single value and would hide a duplicate, so the
        // headers are counted one by one. Case is ignored because HTTP header names are
        // case-insensitive.
        int contentTypes = 0;

        for (const auto& header : request.headers)
            contentTypes += equalsIgnoringCase (header.first, "Content-Type") ? 1 : 0;

        EXPECT_EQ (contentTypes, 1);
        EXPECT_EQ (request.header ("Content-Type"), std::optional<std::string> ("application/json"));
    }
}

TEST_F (ApiTransportTest, aBaseWithASubPathPutsItBeforeThePath)
{
    // The base ends in /v1 and the path has no leading slash, so the transport has to join them
    // with exactly one.
    const auto delivery = send ("GET", "models?productId=p", {}, nullptr, serviceUrl ("/v1"));
    ASSERT_TRUE (awaitCall (*delivery->record));
    EXPECT_EQ (services.lastRequest()->target, "/v1/models?productId=p");
}

struct RedirectCase
{
    const char* method;
    int status;
    juce::String location;  // "<base>" stands for the fake's address
    juce::String error;     // empty: the moved address answers
};

TEST_F (ApiTransportTest, redirectsKeepTheMethodAndBodyOrFailSayingSo)
{
    const juce::String base (services.baseUrl());
    // Points at the fake's own port, so that a client which did try FTP would show up there as a
    // connection.
    const auto ftp = "ftp://127.0.0.1:" + juce::String (services.port()) + "/moved/here";
    const auto loseContent = couldNotReach ("redirected in a way that would lose the request's content");
    const auto notWeb = couldNotReach ("redirected to an address that is not http or https");

    // A GET may follow a 302 because it has no content to lose. For POST and PUT, clients commonly
    // turn 301, 302 or 303 into a GET without a body, so these fail instead, while 307 and 308
    // repeat the method and body. The GET sent back to rounds/r1 redirects to itself and runs into
    // the limit of 5.
    const RedirectCase cases[] {
        { "GET", 302, "<base>/moved/here", {} },
        { "GET", 307, "<base>/moved/here", {} },
        { "GET", 307, ftp, notWeb },
        { "GET", 302, ftp, notWeb },
        { "GET", 307, "<base>/rounds/r1", couldNotReach ("redirected more than 5 times") },
        { "POST", 307, "<base>/moved/here", {} },
        { "POST", 308, "<base>/moved/here", {} },
        { "PUT", 307, "<base>/moved/here", {} },
        { "PUT", 308, "<base>/moved/here", {} },
        { "PATCH", 308, "<base>/moved/here", {} },
        { "POST", 302, "<base>/moved/here", loseContent },
        { "POST", 301, "<base>/moved/here", loseContent },
        { "PUT", 303, "<base>/moved/here", loseContent },
        { "POST", 307, ftp, notWeb },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.method) + " " + juce::String (c.status) + " to " + c.location);
        services.clearScripts();
        services.clearRequests();
        // Connections may stay open from one case to the next, so the check at the end looks only
        // at those added after this point.
        const auto connectionsBefore = services.connections().size();
        services.script (Route::anyMethod ("rounds/r1"), Reply::redirect (c.location.replace ("<base>", base).toStdString(), c.status), Times::always());
        services.script (Route::anyMethod ("moved/here"), Reply::raw (200, R"({"moved": true})"), Times::always());

        const juce::var body = juce::String (c.method) == "GET" ? juce::var() : juce::JSON::parse (R"({"a": 1})");
        const auto delivery = sendAndAwait (c.method, "rounds/r1", body);
        const auto moved = services.requests (Route::anyMethod ("moved/here"));

        if (c.error.isEmpty())
        {
            EXPECT_EQ (delivery->status, 200) << delivery->error;
            ASSERT_EQ (moved.size(), 1u);
            // The moved address must see the original method and body, not just be reached.
            EXPECT_EQ (moved[0].method, c.method);
            EXPECT_EQ (moved[0].body, juce::String (c.method) == "GET" ? "" : R"({"a": 1})");
            EXPECT_EQ (moved[0].header ("Content-Type"), std::optional<std::string> ("application/json"));
        }
        else
        {
            EXPECT_EQ (delivery->error, c.error);
            // A refused redirect must stop before the new address is contacted.
            EXPECT_TRUE (moved.empty());
        }

        // Nothing but http went to the fake: an FTP client would have opened a connection
        // that carried no request.
        std::set<int> carriedRequests;

        // Collects the ids of connections that carried a request in this case. The requests were
        // cleared above, so earlier cases do not count.
        for (const auto& request : services.requests())
            carriedRequests.insert (request.connectionId);

        const auto connections = services.connections();

        for (auto it = connections.begin() + (std::ptrdiff_t) connectionsBefore; it != connections.end(); ++it)
            EXPECT_EQ (carriedRequests.count (it->id), 1u) << "connection " << it->id << " carried no request";
    }
}

TEST_F (ApiTransportTest, aVeryLargeReplyArrivesWhole)
{
    // 5 MB stays well below the 32 MB limit, so the reply has to be read in full.
    constexpr std::size_t size = 5 * 1024 * 1024;
    services.script (Route::get ("models"), Reply::largeJson (size));

    const auto delivery = sendAndAwait ("GET", "models?productId=p");

    ASSERT_EQ (delivery->status, 200);
    // The size covers the whole reply. The JSON around the padding takes 14 characters, which
    // leaves 5242880 - 14 = 5242866 for the padding itself.
    EXPECT_EQ ((std::size_t) delivery->reply["padding"].toString().length(), size - std::string (R"({"padding":""})").size());
}

TEST_F (ApiTransportTest, unreachableServicesFailAsFailedConnections)
{
    struct BaseCase
    {
        const char* name;
        juce::String base;
        juce::String error;
    };

    const auto port = juce::String (services.port());
    // An empty base has no host to name, which is why its message has two spaces in a row. The ftp
    // and file bases use the fake's port, so an attempt to connect would reach it.
    const std::vector<BaseCase> cases {
        { "refused port", "http://127.0.0.1:" + juce::String (FakeServices::refusedPort()), couldNotReach ("connection failed") },
        { "empty base URL", "", "Could not reach  (connection failed)" },
        { "scheme other than http", "ftp://127.0.0.1:" + port, couldNotReach ("connection failed") },
        { "file scheme", "file://127.0.0.1:" + port, couldNotReach ("connection failed") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto delivery = send ("GET", "models?productId=p", {}, nullptr, juce::URL (c.base));
        ASSERT_TRUE (awaitCall (*delivery->record));
        EXPECT_EQ (delivery->error, c.error);
        EXPECT_FALSE (delivery->status.has_value());
    }

    // Covers the cases together: none of them may get a request through to the fake.
    EXPECT_EQ (services.requestCount(), 0u);
}

TEST (TransportTexts, theReasonOfAFailedConnectionDependsOnCancelAndTime)
{
    struct ReasonCase
    {
        bool cancelled;
        double elapsedMs;
        int timeoutMs;
        const char* reason;
    };

    // A failure counts as a time-out from one second before the limit: with 45000 ms that is
    // 44000, so 43999.9 is still a failed connection, and with 3000 ms it is 2000. Cancellation
    // takes precedence, even at 50000 ms.
    for (const auto& c : { ReasonCase { false, 0.0, 45000, "connection failed" },
                           ReasonCase { false, 43999.9, 45000, "connection failed" },
                           ReasonCase { false, 44000.0, 45000, "no response within 45 s" },
                           ReasonCase { false, 90000.0, 45000, "no response within 45 s" },
                           ReasonCase { true, 10.0, 45000, "request cancelled" },
                           ReasonCase { true, 50000.0, 45000, "request cancelled" },
                           ReasonCase { false, 1999.0, 3000, "connection failed" },
                           ReasonCase { false, 2000.0, 3000, "no response within 3 s" } })
    {
        EXPECT_EQ (oq::connectionFailureReason (c.cancelled, c.elapsedMs, c.timeoutMs), c.reason)
            << c.cancelled << " " << c.elapsedMs << " " << c.timeoutMs;
    }

    EXPECT_EQ (oq::couldNotReachMessage ("api.example", "connection failed"), "Could not reach api.example (connection failed)");
}

TEST (TransportTexts, theNotJsonSnippetIsTrimmedCutAndFlattened)
{
    // Trimming comes first and removes the outer blanks and line breaks. The inner \r and \n then
    // become one space each, so two spaces separate a and b.
    EXPECT_EQ (oq::notJsonMessage (200, " \r\n<p>a\r\nb</p>\r\n "),
               "HTTP 200 returned a page that is not JSON (starts with \"<p>a  b</p>\")" + wifiAdvice);
    // With nothing left after trimming, the part in brackets is dropped.
    EXPECT_EQ (oq::notJsonMessage (503, "   "), "HTTP 503 returned a page that is not JSON" + wifiAdvice);
    // Of 100 characters, the first 80 are quoted.
    EXPECT_EQ (oq::notJsonMessage (200, juce::String::repeatedString ("x", 100)),
               "HTTP 200 returned a page that is not JSON (starts with \"" + juce::String::repeatedString ("x", 80) + "\")" + wifiAdvice);
}

TEST_F (ApiTransportTest, aServiceThatNeverAnswersTimesOut)
{
    services.script (Route::get ("models"), Reply::hang());

    // The callbacks may run on another thread than the one waiting here, so the text is guarded by
    // a mutex and the flag is atomic.
    std::mutex lock;
    std::optional<juce::String> failure;
    std::atomic<bool> replied { false };

    // Uses the lower-level call because it accepts a time-out, here 2000 ms, which keeps the test
    // short. Its callbacks capture locals by reference, so the test waits for the outcome before
    // it reads them.
    oq::sendRequest (scheduler, serviceUrl(), "models?productId=p", "GET", "Content-Type: application/json\r\n", {},
                     [&] (int, const juce::String&) { replied = true; },
                     [&] (const juce::String& message)
                     {
                         const std::lock_guard<std::mutex> guard (lock);
                         failure = message;
                     },
                     2000);

    ASSERT_TRUE (services.waitUntil ([&]
                                     {
                                         const std::lock_guard<std::mutex> guard (lock);
                                         return failure.has_value();
                                     },
                                     20s));

    const std::lock_guard<std::mutex> guard (lock);
    // The time-out appears in the message in whole seconds: 2000 ms becomes 2 s.
    EXPECT_EQ (*failure, couldNotReach ("no response within 2 s"));
    EXPECT_FALSE (replied);
}

TEST_F (ApiTransportTest, aShutdownCancelsConnectingRequestsAndDropsQueuedOnes)
{
    services.script (Route::get ("models"), Reply::hang(), Times::always());

    std::vector<std::shared_ptr<Delivery>> connecting;

    // Six hanging requests take up every place that may run at once.
    for (int i = 0; i < 6; ++i)
        connecting.push_back (send ("GET", "models?productId=p"));

    // The seventh request is sent only once the fake holds all six. Otherwise it might start in
    // place of one of them and not be queued.
    ASSERT_TRUE (services.waitForHeldReplies (6, 10s));
    const auto queued = send ("GET", "models?productId=p");

    scheduler->shutdown (10000);

    for (const auto& delivery : connecting)
    {
        ASSERT_TRUE (awaitCall (*delivery->record));
        // A request that was already running still gets its callback, with the reason for its end.
        EXPECT_EQ (delivery->error, couldNotReach ("request cancelled"));
    }

    // The scheduler and the GUI guard are released before pumping to the end of the GUI. Messages
    // still pending get their chance to run, so a late callback for the queued request would be
    // counted below.
    scheduler.reset();
    guiGuard.reset();
    ASSERT_TRUE (oqtest::pumpUntilGuiShutDown());
    EXPECT_EQ (queued->record->calls, 0);
    // The fake saw the six running requests and never the queued one.
    EXPECT_EQ (services.requestCount(), 6u);
}

TEST_F (ApiTransportTest, aRefusedJobNamesTheHostLater)
{
    // From here on the scheduler accepts no new jobs.
    scheduler->shutdown (0);

    const auto delivery = send ("GET", "models?productId=p");
    // The refusal is already known when send returns, but it must not be reported from inside the
    // call. It arrives once messages are pumped.
    EXPECT_EQ (delivery->record->calls, 0);
    ASSERT_TRUE (awaitCall (*delivery->record));
    EXPECT_EQ (delivery->error, couldNotReach ("the plug-in is shutting down"));
}

TEST_F (ApiTransportTest, withoutASessionTheSignInsReasonArrivesAndNothingIsSent)
{
    // This Auth has no stored session, so it cannot supply what a signed request needs.
    const auto auth = std::make_shared<oq::Auth> (scheduler, juce::String (services.baseUrl()), "client", "nosession");

    const auto delivery = send ("GET", "models?productId=p", {}, auth);
    ASSERT_TRUE (awaitCall (*delivery->record));
    // The sign-in's reason is passed on as it is, without the text about an unreachable host.
    EXPECT_EQ (delivery->error, "Logged out");
    EXPECT_EQ (services.requestCount(), 0u);
}

TEST_F (ApiTransportTest, atMostSixRequestsRunAtOnceAndEachEndsOnce)
{
    // The closed gate holds requests at the fake, so they pile up and the limit becomes visible.
    services.closeGate();

    std::vector<std::shared_ptr<Delivery>> deliveries;

    for (int i = 0; i < 8; ++i)
        deliveries.push_back (send ("GET", "rounds/r" + juce::String (i)));

    // Six of the eight must arrive while none has been answered. The other two can start only
    // after the gate opens.
    ASSERT_TRUE (services.waitForHeldAtGate (6, 10s));
    services.openGate();

    ASSERT_TRUE (oqtest::pumpUntil ([&]
                                    {
                                        return std::all_of (deliveries.begin(), deliveries.end(),
                                                            [] (const auto& d) { return d->record->calls > 0; });
                                    }));

    // The wait above shows that six run together, and this shows that there were never more.
    EXPECT_EQ (services.maxConcurrentRequests(), 6);
    // Eight requests for eight sends: the two that waited were neither lost nor repeated.
    EXPECT_EQ (services.requestCount(), 8u);
}

TEST_F (ApiTransportTest, repliesArriveInTheOrderTheyFinish)
{
    services.script (Route::get ("rounds/slow"), Reply::hang());
    services.script (Route::get ("rounds/fast"), Reply::raw (200, R"({"fast": true})"));

    const auto slow = send ("GET", "rounds/slow");
    // Makes sure the slow request is in progress before the fast one starts, so the order of
    // sending and the order of finishing really differ.
    ASSERT_TRUE (services.waitForHeldReplies (1, 10s));
    const auto fast = send ("GET", "rounds/fast");

    ASSERT_TRUE (awaitCall (*fast->record));
    // The fast reply has arrived while the earlier request is still open.
    EXPECT_EQ (slow->record->calls, 0);

    services.releaseHeldReplies();
    ASSERT_TRUE (awaitCall (*slow->record));
    EXPECT_EQ (slow->status, 200);
}

TEST_F (ApiTransportTest, manyRequestsShareAsManyConnectionsAsThereAreWorkersAndCloseThemAtTheEnd)
{
    // Far more requests than can run at once, so that each worker has to handle many in turn.
    constexpr int requests = 200;
    std::vector<std::shared_ptr<Delivery>> deliveries;

    for (int i = 0; i < requests; ++i)
        deliveries.push_back (send ("GET", "rounds/r" + juce::String (i)));

    ASSERT_TRUE (oqtest::pumpUntil ([&]
                                    {
                                        return std::all_of (deliveries.begin(), deliveries.end(),
                                                            [] (const auto& d) { return d->record->calls > 0; });
                                    },
                                    60000));

    // Success is checked for each one, because an error would also have counted as a call in the
    // wait above.
    for (const auto& delivery : deliveries)
        EXPECT_TRUE (delivery->status.has_value()) << delivery->error;

    EXPECT_EQ (services.requestCount(), (std::size_t) requests);
    // At most six may run at once, so six connections are enough if each is reused. A new one per
    // request would make 200.
    EXPECT_LE (services.connections().size(), 6u);

    // Ending the scheduler must also close the connections that were kept open for reuse.
    scheduler.reset();
    EXPECT_TRUE (services.waitUntil ([this]
                                     {
                                         const auto connections = services.connections();
                                         return std::all_of (connections.begin(), connections.end(),
                                                             [] (const auto& c) { return c.closedAt.has_value(); });
                                     },
                                     10s))
        << "connections stayed open after the scheduler ended";
}

TEST_F (ApiTransportTest, aServerThatClosesIdleConnectionsAnswersEveryRequestOnce)
{
    // Five rounds of six fill each place once per round, which gives 30 requests in total.
    constexpr int rounds = 5, perRound = 6;
    services.script (Route::anyMethod ("echo"), Reply::raw (200, "{}"), Times::always());

    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::shared_ptr<Delivery>> deliveries;

        // Even numbers send a GET and odd ones a POST, so both kinds meet connections that the
        // server has closed.
        for (int i = 0; i < perRound; ++i)
            deliveries.push_back (i % 2 == 0 ? send ("GET", "echo") : send ("POST", "echo", juce::JSON::parse (R"({"a": 1})")));

        for (const auto& delivery : deliveries)
        {
            ASSERT_TRUE (awaitCall (*delivery->record));
            EXPECT_TRUE (delivery->status.has_value()) << delivery->error;
        }

        // The client can have its reply before the fake counts the request as finished. Waiting
        // for zero makes the connections idle, so that the next call really drops them.
        ASSERT_TRUE (services.waitUntil ([this] { return services.concurrentRequests() == 0; }, 10s));
        services.dropIdleConnections();
    }

    // Exactly 30: a closed connection must lead neither to a lost request nor to one that is sent
    // twice.
    EXPECT_EQ (services.requestCount(), (std::size_t) (rounds * perRound));
}

TEST_F (ApiTransportTest, aPostWhoseReusedConnectionEndsWithoutAReplyFailsAndIsNotSentAgain)
{
    // This GET leaves an open connection behind for the POST to reuse.
    ASSERT_TRUE (sendAndAwait ("GET", "rounds/r1")->status.has_value());
    services.script (Route::post ("dies"), Reply::closeWithoutReply(), Times::always());

    const auto delivery = sendAndAwait ("POST", "dies", juce::JSON::parse (R"({"a": 1})"));

    EXPECT_FALSE (delivery->status.has_value());
    EXPECT_FALSE (delivery->error.isEmpty());
    // Once a POST has reached the service it may have taken effect, so it must not be repeated,
    // unlike a GET.
    EXPECT_EQ (services.requestCount (Route::post ("dies")), 1u);
    // The first recorded request is the GET and the last is the POST. Equal ids prove that the
    // connection was reused, without which the test would not cover its case.
    EXPECT_EQ (services.requests().front().connectionId, services.requests().back().connectionId)
        << "the POST did not go over the connection the GET left open";
}
