#pragma once

#include "IdGenerator.h"
#include "RecordedRequest.h"
#include "Reply.h"
#include "TokenIssuer.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace oqfake
{

/** How the login page answers a browser. */
enum class LoginPage
{
    redirect,   ///< GET login redirects (302) to the receiver at once; for clients that run no script
    form        ///< GET login shows a form that submits itself when loaded; its POST redirects
};

/** What the redirect to the receiver does with the login request's `state`. */
enum class StateEcho
{
    echo,       ///< sends it back unchanged, as OAuth 2 requires
    omit,
    alter
};

/** An OAuth error that a login redirects with instead of a code. */
struct LoginFailure
{
    std::string error;          ///< e.g. "access_denied", "server_error"
    std::string description;    ///< "" leaves error_description out

    static LoginFailure denied() { return { "access_denied", "The user denied the sign-in" }; }
};

/** One login as the login page accepted it, and what the code it leads to is bound to. */
struct AuthorizationRequest
{
    std::string clientId;
    std::string redirectUri;    ///< decoded
    std::string codeChallenge;  ///< base64url of SHA-256 of the verifier
    std::string state;          ///< decoded; "" when absent
    std::string userName;
};

/** The sign-in service: a login page and the OAuth token endpoint.

    GET login checks its query as a public client's authorization-code request with PKCE
    (client_id, response_type=code, code_challenge_method=S256, a 43-character code_challenge,
    scope with "openid", and a redirect_uri of http on localhost, 127.0.0.1 or [::1] with a
    port). A bad client_id or redirect_uri gets a 400 page, any other fault an error redirect.
    The code in the redirect is single-use and bound to the client, the redirect_uri and the
    challenge.

    POST oauth2/token takes a form body: grant_type "authorization_code" (code, client_id,
    redirect_uri, code_verifier, checked against the code) or "refresh_token" (refresh_token,
    client_id). Errors are 400 {"error", "error_description"} with "invalid_request",
    "invalid_client", "invalid_grant" or "unsupported_grant_type". Thread-safe.
*/
class SignInService
{
public:
    SignInService (TokenIssuer& issuer, IdGenerator& ids);

    /** The reply for a sign-in request (path relative to the base); nothing when no route matches. */
    std::optional<Reply> handle (const RecordedRequest& request, const std::string& path);

    /** When not empty, the login page and the token endpoint refuse other client ids. */
    void setClientId (const std::string& id);

    /** The user whom the login page signs in. */
    void setLoginUser (const std::string& userName);

    void setLoginPage (LoginPage page);
    void setStateEcho (StateEcho echo);

    /** The next login redirects with `failure` instead of a code; each call serves one login. */
    void failNextLogin (LoginFailure failure);

    /** A code as the login page would issue it for `request`, to exchange without a browser. */
    std::string issueAuthorizationCode (const AuthorizationRequest& request);

    /** Every login that got as far as a code or a form, in order. */
    std::vector<AuthorizationRequest> authorizationRequests() const;

private:
    struct IssuedCode
    {
        AuthorizationRequest request;
        bool redeemed = false;
    };

    TokenIssuer& tokens;
    IdGenerator& idGenerator;
    mutable std::mutex lock;
    std::string clientId;
    std::string loginUser;
    LoginPage loginPage = LoginPage::redirect;
    StateEcho stateEcho = StateEcho::echo;
    std::deque<LoginFailure> loginFailures;
    std::map<std::string, IssuedCode> codes;
    std::map<std::string, AuthorizationRequest> formTickets;
    std::vector<AuthorizationRequest> acceptedLogins;

    Reply showLogin (const RecordedRequest& request);
    Reply submitLogin (const RecordedRequest& request);
    Reply exchangeToken (const RecordedRequest& request);

    // Below run with `lock` held.
    Reply redirectWithCode (const AuthorizationRequest& request);
    Reply redirectWithError (const AuthorizationRequest& request, const LoginFailure& failure) const;
    std::string stateParameter (const std::string& state) const;
    Reply exchangeCode (const std::map<std::string, std::string>& form);
    Reply refresh (const std::map<std::string, std::string>& form);
};

} // namespace oqfake
