/*
 * Mints and checks sign-in tokens kept in two in-memory maps: refresh token to user, and access
 * token to user with an expiry time. A sign-in and a renewal both take the lock and end in
 * makeTokens, which stores the new access token. Id tokens are built but not stored, so revoking
 * has no effect on them. A renewal leaves earlier access tokens alone; they last until their own
 * expiry or until revokeAccessTokens.
 */
#include "TokenIssuer.h"

#include <chrono>

namespace oqfake
{

static const char* const base64UrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64UrlEncode (const std::string& bytes)
{
    std::string out;
    // Holds bits not yet written; just the low bitCount of them count. Older bits drift upwards
    // and fall off the unsigned value, so no masking is needed here.
    unsigned int bits = 0;
    int bitCount = 0;

    for (unsigned char c : bytes)
    {
        bits = (bits << 8) | c;
        bitCount += 8;

        while (bitCount >= 6)
        {
            bitCount -= 6;
            out += base64UrlAlphabet[(bits >> bitCount) & 0x3f];
        }
    }

    // One or two bits pairs can remain; zeros on the right fill them up to six, and no "=" is
    // added. "f" is 01100110: 011001 gives "Z", the remaining 10 becomes 100000 and gives "g", so
    // the result is "Zg".
    if (bitCount > 0)
        out += base64UrlAlphabet[(bits << (6 - bitCount)) & 0x3f];

    return out;
}

std::optional<std::string> base64UrlDecode (const std::string& text)
{
    const std::string alphabet (base64UrlAlphabet);
    std::string out;
    unsigned int bits = 0;
    int bitCount = 0;

    for (char c : text)
    {
        const auto value = alphabet.find (c);

        // The padding sign "=" is not in the alphabet either, so padded text is refused as a
        // whole.
        if (value == std::string::npos)
            return std::nullopt;

        bits = (bits << 6) | static_cast<unsigned int> (value);
        bitCount += 6;

        if (bitCount >= 8)
        {
            bitCount -= 8;
            out += static_cast<char> ((bits >> bitCount) & 0xff);
        }
    }

    // Fewer than eight leftover bits are dropped: "Zg" carries 12 bits, which yield "f" and four
    // bits that are ignored.
    return out;
}

std::string makeIdToken (const std::string& userName, const std::string& subject, long long issuedAt, int expiresIn)
{
    const auto header = Json::object ({ { "alg", "none" }, { "typ", "JWT" } });
    const auto payload = Json::object ({ { "sub", subject },
                                         { "cognito:username", userName },
                                         { "token_use", "id" },
                                         { "iat", issuedAt },
                                         { "exp", issuedAt + expiresIn } });

    // The third part is fixed text, there so that the token has the three dot-separated parts of a
    // JWT.
    return base64UrlEncode (header.dump()) + "." + base64UrlEncode (payload.dump()) + "." + base64UrlEncode ("fake-signature");
}

Json IssuedTokens::toJson() const
{
    return Json::object ({ { "id_token", idToken },
                           { "access_token", accessToken },
                           { "refresh_token", refreshToken },
                           { "token_type", "Bearer" },
                           { "expires_in", expiresIn },
                           { "issued_on", issuedOn } });
}

//==============================================================================
static long long secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

// Runs with `lock` held by the caller; the mutex is not recursive, so locking here would hang. The
// clock is read once, so that iat, issued_on and the stored expiry agree.
IssuedTokens TokenIssuer::makeTokens (const std::string& userName, const std::string& refreshToken)
{
    IssuedTokens tokens;
    tokens.userName = userName;
    tokens.expiresIn = expiresIn;
    tokens.issuedOn = secondsNow();
    tokens.idToken = makeIdToken (userName, idGenerator.next(), tokens.issuedOn, expiresIn);
    tokens.accessToken = "access-" + idGenerator.next();
    tokens.refreshToken = refreshToken;
    accessTokens[tokens.accessToken] = { userName, tokens.issuedOn + expiresIn };
    return tokens;
}

IssuedTokens TokenIssuer::issue (const std::string& userName)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto refreshToken = "refresh-" + idGenerator.next();
    refreshTokenUsers[refreshToken] = userName;
    return makeTokens (userName, refreshToken);
}

std::optional<IssuedTokens> TokenIssuer::refresh (const std::string& refreshToken)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto user = refreshTokenUsers.find (refreshToken);

    if (user == refreshTokenUsers.end())
        return std::nullopt;

    // A copy, because the erase below destroys the map entry that the iterator points to.
    const auto userName = user->second;

    if (! rotateRefreshTokens)
        return makeTokens (userName, refreshToken);

    refreshTokenUsers.erase (user);
    const auto rotated = "refresh-" + idGenerator.next();
    refreshTokenUsers[rotated] = userName;
    return makeTokens (userName, rotated);
}

std::optional<std::string> TokenIssuer::userForAccessToken (const std::string& accessToken) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto grant = accessTokens.find (accessToken);

    // The expiry second itself is already too late: issued at 1000 with a lifetime of 3600, a
    // token works up to 4599.
    if (grant == accessTokens.end() || secondsNow() >= grant->second.expiresAt)
        return std::nullopt;

    return grant->second.userName;
}

void TokenIssuer::revokeAccessTokens()
{
    std::lock_guard<std::mutex> guard (lock);
    // Refresh tokens stay valid, so a client can still renew.
    accessTokens.clear();
}

void TokenIssuer::revokeRefreshTokens()
{
    std::lock_guard<std::mutex> guard (lock);
    refreshTokenUsers.clear();
}

void TokenIssuer::setExpiresIn (int seconds)
{
    std::lock_guard<std::mutex> guard (lock);
    // Access tokens already issued keep the expiry time stored with them. With 0, new ones are
    // refused from the start.
    expiresIn = seconds;
}

void TokenIssuer::setRotateRefreshTokens (bool shouldRotate)
{
    std::lock_guard<std::mutex> guard (lock);
    rotateRefreshTokens = shouldRotate;
}

bool TokenIssuer::rotatesRefreshTokens() const
{
    std::lock_guard<std::mutex> guard (lock);
    return rotateRefreshTokens;
}

} // namespace oqfake
