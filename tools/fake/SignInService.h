#pragma once

#include "RecordedRequest.h"
#include "Reply.h"
#include "TokenIssuer.h"

#include <mutex>
#include <optional>
#include <string>

namespace oqfake
{

/** The sign-in service: the OAuth token endpoint and a login page that signs one user in at once.

    POST oauth2/token takes a form body with grant_type "refresh_token" (refresh_token) or
    "authorization_code" (code); errors are 400 {"error": "invalid_grant" | "invalid_client" |
    "invalid_request" | "unsupported_grant_type"}. GET login redirects (302) to its
    redirect_uri with a fresh "code". Thread-safe.
*/
class SignInService
{
public:
    explicit SignInService (TokenIssuer& issuer) : tokens (issuer) {}

    /** The reply for a sign-in request; nothing when no route matches. */
    std::optional<Reply> handle (const RecordedRequest& request, const std::string& path);

    /** When not empty, the token endpoint refuses other client ids with "invalid_client". */
    void setClientId (const std::string& id);

    /** The user whom the login page signs in. */
    void setLoginUser (const std::string& userName);

private:
    TokenIssuer& tokens;
    mutable std::mutex lock;
    std::string clientId;
    std::string loginUser = "fake-user";

    Reply exchangeToken (const RecordedRequest& request) const;
    Reply login (const RecordedRequest& request);
};

} // namespace oqfake
