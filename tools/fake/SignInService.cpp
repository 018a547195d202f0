#include "SignInService.h"

namespace oqfake
{

static Reply oauthError (const std::string& error)
{
    return Reply::json (400, Json::object ({ { "error", error } }));
}

std::optional<Reply> SignInService::handle (const RecordedRequest& request, const std::string& path)
{
    if (path == "/oauth2/token")
        return request.method == "POST" ? exchangeToken (request) : Reply::error (405, "method not allowed");

    if (path == "/login")
        return request.method == "GET" ? login (request) : Reply::error (405, "method not allowed");

    return std::nullopt;
}

void SignInService::setClientId (const std::string& id)
{
    std::lock_guard<std::mutex> guard (lock);
    clientId = id;
}

void SignInService::setLoginUser (const std::string& userName)
{
    std::lock_guard<std::mutex> guard (lock);
    loginUser = userName;
}

Reply SignInService::exchangeToken (const RecordedRequest& request) const
{
    std::string grantType, refreshToken, code, requestClientId;

    for (auto& [name, value] : decodeForm (request.body))
    {
        if (name == "grant_type")         grantType = value;
        else if (name == "refresh_token") refreshToken = value;
        else if (name == "code")          code = value;
        else if (name == "client_id")     requestClientId = value;
    }

    {
        std::lock_guard<std::mutex> guard (lock);

        if (! clientId.empty() && requestClientId != clientId)
            return oauthError ("invalid_client");
    }

    if (grantType == "refresh_token")
    {
        if (refreshToken.empty())
            return oauthError ("invalid_request");

        const auto renewed = tokens.refresh (refreshToken);

        if (! renewed)
            return oauthError ("invalid_grant");

        return Reply::json (200, Json::object ({ { "id_token", renewed->idToken },
                                                 { "access_token", renewed->accessToken },
                                                 { "expires_in", renewed->expiresIn },
                                                 { "token_type", "Bearer" } }));
    }

    if (grantType == "authorization_code")
    {
        if (code.empty())
            return oauthError ("invalid_request");

        const auto issued = tokens.redeemAuthorizationCode (code);

        if (! issued)
            return oauthError ("invalid_grant");

        return Reply::json (200, Json::object ({ { "id_token", issued->idToken },
                                                 { "access_token", issued->accessToken },
                                                 { "refresh_token", issued->refreshToken },
                                                 { "expires_in", issued->expiresIn },
                                                 { "token_type", "Bearer" } }));
    }

    return oauthError (grantType.empty() ? "invalid_request" : "unsupported_grant_type");
}

Reply SignInService::login (const RecordedRequest& request)
{
    const auto redirectUri = percentDecode (request.queryValue ("redirect_uri").value_or (""), true);

    if (redirectUri.empty())
        return Reply::error (400, "redirect_uri is required");

    std::string userName;
    {
        std::lock_guard<std::mutex> guard (lock);
        userName = loginUser;
    }

    const auto separator = redirectUri.find ('?') == std::string::npos ? "?" : "&";
    return Reply::redirect (redirectUri + separator + "code=" + tokens.issueAuthorizationCode (userName), 302);
}

} // namespace oqfake
