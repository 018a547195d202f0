#pragma once

#include "FakeJson.h"
#include "IdGenerator.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace oqfake
{

/** The tokens of one sign-in, as the token endpoint hands them out. */
struct IssuedTokens
{
    std::string idToken;
    std::string accessToken;
    std::string refreshToken;
    int expiresIn = 3600;
    long long issuedOn = 0;         ///< seconds since 1970
    std::string userName;

    /** The session as the client stores it: id_token, access_token, refresh_token, token_type, expires_in, issued_on. */
    Json toJson() const;
};

/** Issues, checks and revokes bearer tokens, refresh tokens and authorization codes. Thread-safe. */
class TokenIssuer
{
public:
    explicit TokenIssuer (IdGenerator& ids) : idGenerator (ids) {}

    IssuedTokens issue (const std::string& userName);

    /** New id and access tokens for a known, unrevoked refresh token; the refresh token stays the same. */
    std::optional<IssuedTokens> refresh (const std::string& refreshToken);

    /** A one-time code for `userName`, as the login page would put in its redirect. */
    std::string issueAuthorizationCode (const std::string& userName);

    /** Exchanges a code once; unknown or reused codes give nothing. */
    std::optional<IssuedTokens> redeemAuthorizationCode (const std::string& code);

    /** The user an access token was issued for, unless it is unknown or revoked. */
    std::optional<std::string> userForAccessToken (const std::string& accessToken) const;

    void revokeAccessTokens();
    void revokeRefreshTokens();

    void setExpiresIn (int seconds);

private:
    IdGenerator& idGenerator;
    mutable std::mutex lock;
    std::map<std::string, std::string> accessTokenUsers;
    std::map<std::string, std::string> refreshTokenUsers;
    std::map<std::string, std::string> codeUsers;
    int expiresIn = 3600;

    IssuedTokens makeTokens (const std::string& userName, const std::string& refreshToken);
};

/** An unsigned JWT (base64url header.payload.signature) whose payload carries "cognito:username". */
std::string makeIdToken (const std::string& userName, const std::string& subject, long long issuedAt, int expiresIn);

std::string base64UrlEncode (const std::string& bytes);
std::optional<std::string> base64UrlDecode (const std::string& text);

} // namespace oqfake
