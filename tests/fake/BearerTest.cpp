/*
 * Tests how the fake services judge the Authorization header. A table sends one GET for each
 * listed mix of server settings and credential; the single tests follow tokens through user
 * lookup, revocation and renewal, and visit endpoints that answer without a bearer. Each test
 * starts its own server, so tokens and settings do not carry over.
 */
#include "FakeServices.h"
#include "HttpTestClient.h"

#include <gtest/gtest.h>

using namespace oqfake;
using namespace oqfake::test;

namespace
{
    // What the request carries as its credential. The switch in the test body turns a value into a
    // header line and, for revoked and expired tokens, into a change on the server as well.
    enum class Credential
    {
        none,
        unknownToken,
        issuedToken,
        revokedToken,
        expiredToken,
        notBearerScheme
    };

    // One table row: two server settings, the credential to send and the status that must come
    // back.
    struct BearerCase
    {
        const char* name;
        bool requireBearer;
        bool rejectEvery;
        Credential credential;
        long expectedStatus;

        // GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
        // place of its raw bytes.
        friend void PrintTo (const BearerCase& c, std::ostream* os) { *os << c.name; }
    };

    class BearerCheck : public ::testing::TestWithParam<BearerCase>
    {
    };
} // namespace

TEST_P (BearerCheck, DecidesTheStatus)
{
    const auto& c = GetParam();
    FakeServices services;
    ASSERT_TRUE (services.start());
    services.setRequireBearer (c.requireBearer);
    services.setRejectEveryBearer (c.rejectEvery);

    auto call = HttpCall::get (services.baseUrl() + "/models?productId=p");
    // Issued for every row, also where it is not sent, so a missing or unknown token is judged
    // while a valid one exists.
    const auto tokens = services.issueTokens ("ann");

    switch (c.credential)
    {
        case Credential::none:            break;
        case Credential::unknownToken:    call.header ("Authorization: Bearer access-unknown"); break;
        case Credential::issuedToken:     call.header ("Authorization: Bearer " + tokens.accessToken); break;
        // The token itself is valid here, so a 401 can only come from the scheme.
        case Credential::notBearerScheme: call.header ("Authorization: Basic " + tokens.accessToken); break;
        // Nothing is sent before perform(), so the token is already revoked when the request
        // arrives.
        case Credential::revokedToken:
            call.header ("Authorization: Bearer " + tokens.accessToken);
            services.revokeAccessTokens();
            break;
        // The lifetime has to be 0 before a token is issued under it. `tokens` was issued earlier,
        // hence the second token.
        case Credential::expiredToken:
            services.tokens().setExpiresIn (0);
            call.header ("Authorization: Bearer " + services.issueTokens ("ann").accessToken);
            break;
    }

    const auto result = perform (call);
    EXPECT_EQ (result.status, c.expectedStatus);

    // A refusal must also carry the JSON message; the body of a 200 is not compared here.
    if (c.expectedStatus == 401)
    {
        EXPECT_EQ (result.json(), Json::object ({ { "message", "Unauthorized" } }));
    }
}

// The last two rows show that rejecting every bearer outranks the other setting: it gives 401 for
// an issued token, and also without a token while the check is off.
INSTANTIATE_TEST_SUITE_P (
    Table,
    BearerCheck,
    ::testing::Values (BearerCase { "OffWithoutToken", false, false, Credential::none, 200 },
                       BearerCase { "OffWithUnknownToken", false, false, Credential::unknownToken, 200 },
                       BearerCase { "OnWithoutToken", true, false, Credential::none, 401 },
                       BearerCase { "OnWithUnknownToken", true, false, Credential::unknownToken, 401 },
                       BearerCase { "OnWithIssuedToken", true, false, Credential::issuedToken, 200 },
                       BearerCase { "OnWithRevokedToken", true, false, Credential::revokedToken, 401 },
                       BearerCase { "OnWithExpiredToken", true, false, Credential::expiredToken, 401 },
                       BearerCase { "OnWithOtherScheme", true, false, Credential::notBearerScheme, 401 },
                       BearerCase { "RejectEveryIssuedToken", true, true, Credential::issuedToken, 401 },
                       BearerCase { "RejectEveryEvenWhenOff", false, true, Credential::none, 401 }));

TEST (Bearer, MeNamesTheUserTheTokenWasIssuedFor)
{
    // The third value switches the bearer check on; the account page test puts `required` in the
    // same place.
    FakeServices services ({ 0, "", true, false });
    ASSERT_TRUE (services.start());
    const auto tokens = services.issueTokens ("ann");

    const auto result = perform (HttpCall::get (services.baseUrl() + "/me").header ("Authorization: Bearer " + tokens.accessToken));
    ASSERT_EQ (result.status, 200);
    EXPECT_EQ (result.json()["user"]["id"].asString(), "ann");
}

TEST (Bearer, MeWithoutTokenNamesTheCannedUserWhenTheCheckIsOff)
{
    FakeServices services;
    ASSERT_TRUE (services.start());

    const auto user = perform (HttpCall::get (services.baseUrl() + "/me")).json()["user"];
    // Compares the whole user object, so a field that differs from the canned user fails too, not
    // just the id.
    EXPECT_EQ (user, canned::user().toJson());
    EXPECT_EQ (user["id"].asString(), canned::userName);
}

TEST (Bearer, RevokedAccessTokenIsReplacedByRenewal)
{
    FakeServices services ({ 0, "", true, false });
    ASSERT_TRUE (services.start());
    const auto tokens = services.issueTokens ("ann");
    // Revokes access tokens only. The refresh token has to stay usable, or the renewal below could
    // not answer 200.
    services.revokeAccessTokens();

    const auto renewal = perform (HttpCall::withBody ("POST", services.baseUrl() + "/oauth2/token",
                                                      "grant_type=refresh_token&refresh_token=" + tokens.refreshToken + "&client_id=c",
                                                      "application/x-www-form-urlencoded"));
    ASSERT_EQ (renewal.status, 200);
    const auto renewed = renewal.json()["access_token"].asString();
    EXPECT_NE (renewed, tokens.accessToken);

    // The new token must pass the check that is switched on and still belong to "ann", which shows
    // that the renewal keeps the user.
    const auto me = perform (HttpCall::get (services.baseUrl() + "/me").header ("Authorization: Bearer " + renewed));
    EXPECT_EQ (me.status, 200);
    EXPECT_EQ (me.json()["user"]["id"].asString(), "ann");
}

TEST (Bearer, UploadAndSignInNeedNoBearer)
{
    FakeServices services ({ 0, "", true, false });
    ASSERT_TRUE (services.start());
    const auto tokens = services.issueTokens();

    // Creating the dataset goes out with a bearer, while the upload to the returned `url` and the
    // token request below go out without one.
    const auto created = perform (HttpCall::withBody ("POST", services.baseUrl() + "/products/p/datasets", R"({"name": "d", "description": "", "schema": {}, "schemaHash": "h"})")
                                      .header ("Authorization: Bearer " + tokens.accessToken));
    ASSERT_EQ (created.status, 201);

    const auto upload = perform (HttpCall::withBody ("PUT", created.json()["url"].asString(), "[]", "application/x-www-form-urlencoded"));
    EXPECT_EQ (upload.status, 200);

    // A 400 instead of a 401 shows that the unknown refresh token was refused, not the missing
    // bearer. The empty content type adds no header line, so libcurl sends its default form type.
    const auto token = perform (HttpCall::withBody ("POST", services.baseUrl() + "/oauth2/token", "grant_type=refresh_token&refresh_token=x", ""));
    EXPECT_EQ (token.status, 400);
}

// A browser opens the account page with no token, whatever the bearer check.
TEST (Bearer, TheAccountPageIsAWebPageThatNeedsNoToken)
{
    for (const bool required : { false, true })
    {
        FakeServices services ({ 0, "/v1", required, false });
        ASSERT_TRUE (services.start());

        const auto page = perform (HttpCall::get (services.baseUrl() + "/account"));
        EXPECT_EQ (page.status, 200) << required;
        EXPECT_EQ (page.headerValue ("Content-Type"), "text/html; charset=utf-8") << required;
        EXPECT_NE (page.body.find ("<title>My Account</title>"), std::string::npos) << page.body;

        // Also sent without a token: with the check on, 405 and not 401 shows that the method is
        // what gets refused.
        EXPECT_EQ (perform (HttpCall::withBody ("POST", services.baseUrl() + "/account", "{}")).status, 405);
    }
}
