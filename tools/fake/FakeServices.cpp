/*
 * Serves several loopback web services from one HTTP server and passes test controls on to the
 * parts that hold the state. Each request enters at respond, where a matching script answers
 * first; otherwise serviceReply strips the base path and tries sign-in, the account page, then the
 * assistant. The bearer check sits between the account page and the assistant, so signing in works
 * without a token. Waits for requests, held replies, the gate and idle connections all go through
 * the request log. Callers start the server before using baseUrl, since the port may be chosen
 * while binding.
 */
#include "FakeServices.h"

#include "AccountPage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace oqfake
{

// The flag reads the options member because the parameter has already been moved from. The server
// is declared last in the class, so what its callback uses is built before it and destroyed after
// it.
FakeServices::FakeServices (FakeServicesOptions serviceOptions)
    : options (std::move (serviceOptions)),
      bearerRequired (options.requireBearer),
      server (log, [this] (const RecordedRequest& request) { return respond (request); })
{
    assistantService.setModels (canned::models());
    assistantService.addUser (canned::user());
    assistantService.setCannedAnswers (canned::answers());

    if (options.pastConversations)
        assistantService.setConversationTemplates (canned::conversations());
}

FakeServices::~FakeServices()
{
    // Runs before the members are destroyed, because the server's callback still uses them through
    // this.
    stop();
}

bool FakeServices::start()
{
    // A port given in the options wins on every start. Otherwise the server's own last port is
    // asked for, which keeps a restart on the same address.
    if (! server.start (options.port != 0 ? options.port : server.port()))
        return false;

    // Must follow a successful start: the base URL contains the port, which is not settled earlier
    // when any free port was asked for.
    assistantService.setUploadBaseUrl (baseUrl());
    return true;
}

void FakeServices::stop()
{
    server.stop();
}

int FakeServices::port() const
{
    return server.port();
}

std::string FakeServices::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string (server.port()) + options.basePath;
}

//==============================================================================
Reply FakeServices::respond (const RecordedRequest& request)
{
    // Taking a script skips the services entirely, so a scripted reply leaves their state
    // untouched unless the script itself calls serviceReply.
    if (auto scripted = scripts.take (request))
        return *scripted;

    return serviceReply (request);
}

Reply FakeServices::serviceReply (const RecordedRequest& request)
{
    auto path = request.path();

    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An empty base path matches every request.
    if (path.rfind (options.basePath, 0) != 0)
        return Reply::error (404, "no route for " + path);

    // The services see paths without the base: with "/v1", "/v1/models" becomes "/models".
    path.erase (0, options.basePath.size());

    // Comes before the bearer check, since a client asking for its first token has none to show.
    if (auto reply = signInService.handle (request, path))
        return *reply;

    if (auto reply = accountPage (request.method, path))
        return *reply;

    std::string userName = canned::userName;

    // Uploads need no bearer and run as the canned user. Other requests run as the user their
    // token belongs to.
    if (! AssistantService::isUpload (request.method, path))
    {
        const auto user = authorisedUser (request);

        if (! user)
            return Reply::error (401, "Unauthorized");

        userName = *user;
    }

    if (auto reply = assistantService.handle (request, path, userName))
        return *reply;

    return Reply::error (404, "no route for " + request.method + " " + path);
}

std::optional<std::string> FakeServices::authorisedUser (const RecordedRequest& request) const
{
    // Tested first, so it rejects even valid tokens, and also applies when no bearer is required.
    if (everyBearerRejected)
        return std::nullopt;

    const auto user = tokenIssuer.userForAccessToken (request.bearerToken());

    if (user)
        return user;

    // Reached with a missing or unknown token. Without the requirement such a request counts as
    // the canned user, while a valid token still selects its own user.
    return bearerRequired ? std::nullopt : std::optional<std::string> (canned::userName);
}

//==============================================================================
std::vector<RecordedRequest> FakeServices::requests (const Route& route) const { return log.requests (route); }
std::optional<RecordedRequest> FakeServices::lastRequest (const Route& route) const { return log.lastRequest (route); }
std::size_t FakeServices::requestCount (const Route& route) const { return log.count (route); }
std::vector<ConnectionRecord> FakeServices::connections() const { return log.connections(); }
void FakeServices::clearRequests() { log.clear(); }

bool FakeServices::waitForRequests (std::size_t n, std::chrono::milliseconds timeout, const Route& route) const
{
    return log.waitForRequests (n, timeout, route);
}

bool FakeServices::waitUntil (const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const
{
    return log.waitUntil (predicate, timeout);
}

void FakeServices::script (Route route, Reply reply, Times times)
{
    // The closure keeps its own copy of the reply, so each matching request gets the same one.
    scripts.add (std::move (route), [reply] (const RecordedRequest&) { return reply; }, times);
}

void FakeServices::script (Route route, ScriptBook::Responder responder, Times times)
{
    scripts.add (std::move (route), std::move (responder), times);
}

void FakeServices::scriptServiceReply (Route route, std::function<Reply (Reply)> change, Times times)
{
    // Calls serviceReply rather than respond, so that producing the reply does not look up scripts
    // again. The service has already acted by the time the change is applied.
    scripts.add (std::move (route), [this, change] (const RecordedRequest& request) { return change (serviceReply (request)); }, times);
}

void FakeServices::clearScripts() { scripts.clear(); }
std::size_t FakeServices::pendingScripts() const { return scripts.pending(); }

void FakeServices::releaseHeldReplies() { server.heldReplies().releaseWaiting(); }
std::size_t FakeServices::heldReplies() const { return server.heldReplies().waiting(); }

bool FakeServices::waitForHeldReplies (std::size_t n, std::chrono::milliseconds timeout) const
{
    // Capturing by reference is fine here, as the predicate is used only during this blocking
    // call.
    return log.waitUntil ([&] { return server.heldReplies().waiting() >= n; }, timeout);
}

void FakeServices::closeGate() { server.gate().close(); }
void FakeServices::openGate() { server.gate().open(); }
void FakeServices::releaseFromGate (std::size_t count) { server.gate().release (count); }
std::size_t FakeServices::heldAtGate() const { return server.gate().waiting(); }

bool FakeServices::waitForHeldAtGate (std::size_t n, std::chrono::milliseconds timeout) const
{
    return log.waitUntil ([&] { return server.gate().waiting() >= n; }, timeout);
}

int FakeServices::concurrentRequests() const { return server.concurrentRequests(); }
int FakeServices::maxConcurrentRequests() const { return server.maxConcurrentRequests(); }
void FakeServices::resetMaxConcurrentRequests() { server.resetMaxConcurrentRequests(); }
void FakeServices::dropIdleConnections() { server.dropIdleConnections(); }

bool FakeServices::waitForIdleConnections (int n, std::chrono::milliseconds timeout) const
{
    return log.waitUntil ([&] { return server.idleConnections() >= n; }, timeout);
}

// The flag is atomic because server threads read it while a test may be changing it; requests
// checked afterwards see the new value.
void FakeServices::setRequireBearer (bool shouldRequire) { bearerRequired = shouldRequire; }
void FakeServices::setRejectEveryBearer (bool shouldReject) { everyBearerRejected = shouldReject; }
IssuedTokens FakeServices::issueTokens (const std::string& userName) { return tokenIssuer.issue (userName); }
void FakeServices::revokeAccessTokens() { tokenIssuer.revokeAccessTokens(); }
void FakeServices::revokeRefreshTokens() { tokenIssuer.revokeRefreshTokens(); }

//==============================================================================
int FakeServices::refusedPort()
{
    // Never passed to listen, so connecting to its port is refused. A failure in any step below
    // leaves the result at 0.
    const int socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    int port = 0;

    // Binding with port 0 lets the system pick a free one, and getsockname then reads it back in
    // network byte order. The socket test comes first so that a failed descriptor is never used.
    if (socket >= 0 && ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);

    if (socket >= 0)
        ::close (socket);

    return port;
}

} // namespace oqfake
