#pragma once

// Loopback fake of the assistant, account and sign-in web services.
//
//     oqfake::FakeServices services;              // or FakeServices ({ 0, "", true })
//     services.start();                           // 127.0.0.1, any free port
//     auto base = services.baseUrl();             // "http://127.0.0.1:<port>" (+ basePath)
//
//     services.script (Route::get ("models"), Reply::raw (200, bodies::bareNumber));
//     services.script (Route::post ("conversations/*/rounds"), Reply::hang(), Times::always());
//     services.scriptServiceReply (Route::get ("me"), [] (Reply r) { return r.withoutMember ("user"); });
//     services.scriptServiceReply (Route::post ("oauth2/token"), [] (Reply r) { return r.withHold(); });
//     services.waitForRequests (1, std::chrono::seconds (5));
//     auto request = services.lastRequest();      // method, raw target, wire-order headers, body
//     services.releaseHeldReplies();
//
//     services.setRequireBearer (true);
//     auto tokens = services.issueTokens ("ann"); // a session as a sign-in gives it
//     services.signIn().setLoginPage (LoginPage::form);
//
// Without scripts the fake behaves like the services: models, me, conversations, rounds,
// descriptions, datasets with their upload address, the login page and oauth2/token, and
// the account web page at "/account".
// Scripts take precedence and answer the next N matching requests (or all of them).
// Every member is safe to call from any thread.

#include "AssistantService.h"
#include "CannedData.h"
#include "HttpServer.h"
#include "Reply.h"
#include "RequestLog.h"
#include "Route.h"
#include "ScriptBook.h"
#include "SignInService.h"
#include "TokenIssuer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace oqfake
{

struct FakeServicesOptions
{
    int port = 0;                   ///< 0: any free port
    std::string basePath;           ///< e.g. "/v1": every route lives below it
    bool requireBearer = false;     ///< service requests need a bearer token issued here
    bool pastConversations = false; ///< every product and digest starts with the canned conversations
};

class FakeServices
{
public:
    explicit FakeServices (FakeServicesOptions options = {});

    /** Stops the server, releasing held requests, and joins its threads. */
    ~FakeServices();

    FakeServices (const FakeServices&) = delete;
    FakeServices& operator= (const FakeServices&) = delete;

    /** Binds and starts serving; false when the port could not be bound. Started again after
        `stop`, it binds the port it had, so that base URLs stay valid.
    */
    bool start();

    /** Stops serving: held requests are let go and their connections closed, the port refuses. */
    void stop();

    int port() const;

    /** "http://127.0.0.1:<port>" followed by the base path. */
    std::string baseUrl() const;

    //==============================================================================
    /** Every request received so far, in arrival order. */
    std::vector<RecordedRequest> requests (const Route& route = Route::any()) const;
    std::optional<RecordedRequest> lastRequest (const Route& route = Route::any()) const;
    std::size_t requestCount (const Route& route = Route::any()) const;
    std::vector<ConnectionRecord> connections() const;
    void clearRequests();

    /** Waits until `n` requests matching `route` arrived; false at the time-out. */
    bool waitForRequests (std::size_t n, std::chrono::milliseconds timeout, const Route& route = Route::any()) const;

    /** Waits until `predicate` holds (checked at every request event and every 10 ms). */
    bool waitUntil (const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const;

    //==============================================================================
    /** Answers the next `times` requests matching `route` with `reply`. */
    void script (Route route, Reply reply, Times times = Times::once());

    /** Answers the next `times` matching requests with whatever `responder` returns. */
    void script (Route route, ScriptBook::Responder responder, Times times = Times::once());

    /** Answers the next `times` matching requests with the service's own reply as `change` alters it,
        e.g. `[] (Reply r) { return r.withoutMember ("models"); }` or `[] (Reply r) { return r.withHold(); }`.
        The service acts on the request as usual (a code is redeemed, a round is stored).
    */
    void scriptServiceReply (Route route, std::function<Reply (Reply)> change, Times times = Times::once());

    void clearScripts();
    std::size_t pendingScripts() const;

    /** Replies made with `Reply::hang` or `withHold` wait until released here or the server stops. */
    void releaseHeldReplies();
    std::size_t heldReplies() const;
    bool waitForHeldReplies (std::size_t n, std::chrono::milliseconds timeout) const;

    //==============================================================================
    /** While closed, every request waits after it was recorded, before it is answered. */
    void closeGate();
    void openGate();
    void releaseFromGate (std::size_t count);
    std::size_t heldAtGate() const;
    bool waitForHeldAtGate (std::size_t n, std::chrono::milliseconds timeout) const;

    /** Requests read and not yet answered (held ones included), and the most seen at once. */
    int concurrentRequests() const;
    int maxConcurrentRequests() const;
    void resetMaxConcurrentRequests();

    /** Closes the connections that wait for their next request (see HttpServer). */
    void dropIdleConnections();

    /** Waits until at least `n` connections wait for their next request. */
    bool waitForIdleConnections (int n, std::chrono::milliseconds timeout) const;

    //==============================================================================
    /** When on, a service request without a valid "Authorization: Bearer" gets 401 {"message": "Unauthorized"}. */
    void setRequireBearer (bool shouldRequire);

    /** Answers every service request with 401, whatever its bearer. */
    void setRejectEveryBearer (bool shouldReject);

    /** Tokens as a sign-in would give them, e.g. to write the client's session file. */
    IssuedTokens issueTokens (const std::string& userName = canned::userName);

    /** Makes every access token issued so far invalid; renewing with a refresh token still works. */
    void revokeAccessTokens();

    /** Makes every refresh token issued so far unknown ("invalid_grant"). */
    void revokeRefreshTokens();

    //==============================================================================
    AssistantService& assistant() noexcept { return assistantService; }
    SignInService& signIn() noexcept { return signInService; }
    TokenIssuer& tokens() noexcept { return tokenIssuer; }

    /** A loopback port on which nothing listens (bound once, then closed). */
    static int refusedPort();

private:
    FakeServicesOptions options;
    RequestLog log;
    ScriptBook scripts;
    IdGenerator ids;
    TokenIssuer tokenIssuer { ids };
    AssistantService assistantService { ids };
    SignInService signInService { tokenIssuer, ids };
    std::atomic<bool> bearerRequired;
    std::atomic<bool> everyBearerRejected { false };
    HttpServer server;

    Reply respond (const RecordedRequest& request);
    Reply serviceReply (const RecordedRequest& request);
    std::optional<std::string> authorisedUser (const RecordedRequest& request) const;
};

} // namespace oqfake
