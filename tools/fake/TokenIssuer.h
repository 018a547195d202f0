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

/** Issues, checks and revokes access tokens and refresh tokens. Thread-safe. */
class TokenIssuer
{
public:
    explicit TokenIssuer (IdGenerator& ids) : idGenerator (ids) {}

    /** Id, access and refresh tokens for `userName`, as a completed sign-in gives them. */
    IssuedTokens issue (const std::string& userName);

    /** New id and access tokens for a known, unrevoked refresh token. The refresh token stays
        the same, unless rotation is on: then the answer carries a new one and the old one is unknown.
    */
    std::optional<IssuedTokens> refresh (const std::string& refreshToken);

    /** The user an access token was issued for, unless it is unknown, revoked or expired. */
    std::optional<std::string> userForAccessToken (const std::string& accessToken) const;

    void revokeAccessTokens();
    void revokeRefreshTokens();

    /** The lifetime of tokens issued from now on; an access token is refused once it has passed. */
    void setExpiresIn (int seconds);

    void setRotateRefreshTokens (bool shouldRotate);
    bool rotatesRefreshTokens() const;

private:
    struct AccessGrant
    {
        std::string userName;
        long long expiresAt = 0;     ///< seconds since 1970
    };

    IdGenerator& idGenerator;
    mutable std::mutex lock;
    std::map<std::string, AccessGrant> accessTokens;
    std::map<std::string, std::string> refreshTokenUsers;
    int expiresIn = 3600;
    bool rotateRefreshTokens = false;

    IssuedTokens makeTokens (const std::string& userName, const std::string& refreshToken);
};

/** An unsigned JWT (base64url header.payload.signature) whose payload carries "cognito:username". */
std::string makeIdToken (const std::string& userName, const std::string& subject, long long issuedAt, int expiresIn);

std::string base64UrlEncode (const std::string& bytes);
std::optional<std::string> base64UrlDecode (const std::string& text);

} // namespace oqfake
