#include "FakeServices.h"
#include "HttpTestClient.h"

#include <gtest/gtest.h>

using namespace oqfake;
using namespace oqfake::test;

namespace
{
    class TokenEndpointTest : public ::testing::Test
    {
    protected:
        FakeServices services;

        void SetUp() override { ASSERT_TRUE (services.start()); }

        HttpResult postForm (const std::string& form)
        {
            return perform (HttpCall::withBody ("POST", services.baseUrl() + "/oauth2/token", form, "application/x-www-form-urlencoded"));
        }

        /** The code the login page hands to its redirect address. */
        std::string codeFromLogin (const std::string& redirectUri)
        {
            const auto result = perform (HttpCall::get (services.baseUrl() + "/login?client_id=c&response_type=code&redirect_uri=" + redirectUri));
            EXPECT_EQ (result.status, 302);

            for (auto& line : result.headerLines)
                if (line.rfind ("Location: ", 0) == 0)
                    return line.substr (line.find ("code=") + 5);

            return {};
        }
    };

    Json idTokenPayload (const std::string& idToken)
    {
        const auto firstDot = idToken.find ('.');
        const auto secondDot = idToken.find ('.', firstDot + 1);

        if (firstDot == std::string::npos || secondDot == std::string::npos || idToken.find ('.', secondDot + 1) != std::string::npos)
            return {};

        const auto payload = base64UrlDecode (idToken.substr (firstDot + 1, secondDot - firstDot - 1));
        return payload ? Json::parse (*payload).value_or (Json()) : Json();
    }
} // namespace

TEST_F (TokenEndpointTest, RefreshGrantGivesNewTokensForTheSameUser)
{
    const auto tokens = services.issueTokens ("ann");
    const auto result = postForm ("grant_type=refresh_token&refresh_token=" + tokens.refreshToken + "&client_id=client");
    ASSERT_EQ (result.status, 200);

    const auto reply = result.json();
    EXPECT_EQ (idTokenPayload (reply["id_token"].asString())["cognito:username"].asString(), "ann");
    EXPECT_NE (reply["access_token"].asString(), tokens.accessToken);
    EXPECT_FALSE (reply.has ("refresh_token"));
    EXPECT_EQ (reply["expires_in"].asNumber(), 3600);
    EXPECT_EQ (reply["token_type"].asString(), "Bearer");
    EXPECT_EQ (services.tokens().userForAccessToken (reply["access_token"].asString()), "ann");
}

TEST_F (TokenEndpointTest, ExpiresInFollowsTheSetting)
{
    services.tokens().setExpiresIn (100);
    const auto tokens = services.issueTokens();
    EXPECT_EQ (tokens.expiresIn, 100);
    EXPECT_EQ (postForm ("grant_type=refresh_token&refresh_token=" + tokens.refreshToken).json()["expires_in"].asNumber(), 100);
}

TEST_F (TokenEndpointTest, ErrorsAreOAuthErrorObjects)
{
    const auto tokens = services.issueTokens();

    struct Case
    {
        std::string form;
        std::string error;
    };

    const std::vector<Case> cases { { "grant_type=refresh_token&refresh_token=refresh-unknown", "invalid_grant" },
                                    { "grant_type=refresh_token", "invalid_request" },
                                    { "grant_type=authorization_code&code=never-issued", "invalid_grant" },
                                    { "grant_type=password&username=a", "unsupported_grant_type" },
                                    { "refresh_token=" + tokens.refreshToken, "invalid_request" },
                                    { "", "invalid_request" } };

    for (auto& c : cases)
    {
        const auto result = postForm (c.form);
        EXPECT_EQ (result.status, 400) << c.form;
        EXPECT_EQ (result.json(), Json::object ({ { "error", c.error } })) << c.form;
    }
}

TEST_F (TokenEndpointTest, RevokedRefreshTokenIsAnInvalidGrant)
{
    const auto tokens = services.issueTokens();
    services.revokeRefreshTokens();
    EXPECT_EQ (postForm ("grant_type=refresh_token&refresh_token=" + tokens.refreshToken).json()["error"].asString(), "invalid_grant");
}

TEST_F (TokenEndpointTest, FormValuesArePercentDecoded)
{
    const auto tokens = services.issueTokens();
    std::string encoded;

    for (char c : tokens.refreshToken)
        encoded += c == '-' ? std::string ("%2D") : std::string (1, c);

    EXPECT_EQ (postForm ("grant_type=refresh_token&refresh_token=" + encoded).status, 200);
}

TEST_F (TokenEndpointTest, ClientIdIsCheckedWhenSet)
{
    services.signIn().setClientId ("the-client");
    const auto tokens = services.issueTokens();
    const auto form = "grant_type=refresh_token&refresh_token=" + tokens.refreshToken + "&client_id=";

    EXPECT_EQ (postForm (form + "the-client").status, 200);
    EXPECT_EQ (postForm (form + "other").json()["error"].asString(), "invalid_client");
}

TEST_F (TokenEndpointTest, LoginRedirectCodeIsRedeemedOnceForTheLoginUser)
{
    services.signIn().setLoginUser ("bea");
    const auto code = codeFromLogin ("http%3A%2F%2Flocalhost%3A5555");
    ASSERT_EQ (code.size(), 32u);

    const auto result = postForm ("grant_type=authorization_code&code=" + code + "&client_id=c&redirect_uri=http%3A%2F%2Flocalhost%3A5555&code_verifier=v");
    ASSERT_EQ (result.status, 200);
    const auto reply = result.json();
    EXPECT_EQ (idTokenPayload (reply["id_token"].asString())["cognito:username"].asString(), "bea");
    EXPECT_FALSE (reply["refresh_token"].asString().empty());
    EXPECT_FALSE (reply["access_token"].asString().empty());
    EXPECT_EQ (reply["token_type"].asString(), "Bearer");

    EXPECT_EQ (postForm ("grant_type=authorization_code&code=" + code).json()["error"].asString(), "invalid_grant");

    const auto renewal = postForm ("grant_type=refresh_token&refresh_token=" + reply["refresh_token"].asString());
    EXPECT_EQ (renewal.status, 200);
}

TEST_F (TokenEndpointTest, LoginRedirectsToTheDecodedRedirectUri)
{
    const auto result = perform (HttpCall::get (services.baseUrl() + "/login?client_id=c&redirect_uri=http%3A%2F%2Flocalhost%3A5555%2Fcb"));
    ASSERT_EQ (result.status, 302);
    bool found = false;

    for (auto& line : result.headerLines)
        found = found || line.rfind ("Location: http://localhost:5555/cb?code=", 0) == 0;

    EXPECT_TRUE (found);
    EXPECT_EQ (perform (HttpCall::get (services.baseUrl() + "/login?client_id=c")).status, 400);
}

TEST_F (TokenEndpointTest, IdTokenIsAThreePartJwtWithTheUserClaim)
{
    const auto tokens = services.issueTokens ("ann");
    const auto payload = idTokenPayload (tokens.idToken);
    EXPECT_EQ (payload["cognito:username"].asString(), "ann");
    EXPECT_EQ (payload["exp"].asNumber() - payload["iat"].asNumber(), tokens.expiresIn);
    EXPECT_EQ (tokens.idToken.find_first_of ("+/="), std::string::npos) << "base64url without padding";

    const auto session = tokens.toJson();
    EXPECT_EQ (session["refresh_token"].asString(), tokens.refreshToken);
    EXPECT_EQ (session["issued_on"].asNumber(), static_cast<double> (tokens.issuedOn));
}

TEST (Base64Url, RoundTripsEveryLength)
{
    std::string bytes;

    for (int length = 0; length < 10; ++length)
    {
        EXPECT_EQ (base64UrlDecode (base64UrlEncode (bytes)), bytes);
        bytes += static_cast<char> (0xf0 + length);
    }

    EXPECT_EQ (base64UrlEncode ("\xfb\xff"), "-_8");
    EXPECT_FALSE (base64UrlDecode ("a+b"));
}
