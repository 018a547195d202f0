/*
 * Tests the sign-in and token endpoints of a FakeServices instance running inside the test
 * process, along with the SHA-256 and base64url helpers they rest on. The usual path is a login
 * whose redirect carries a code, then a form post that trades the code and its PKCE verifier for
 * tokens, then a refresh with the token received. The fixture gives every test its own started
 * server, and tests script its behaviour through services.signIn() and services.tokens() before
 * sending requests. Token tests that need no login get their tokens straight from
 * services.issueTokens.
 */
#include "FakeServices.h"
#include "HttpTestClient.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <regex>

using namespace oqfake;
using namespace oqfake::test;

namespace
{
    // RFC 7636, appendix B.
    const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // The unpadded base64url form of the SHA-256 digest of `verifier`, confirmed by the Sha256
    // test below. A login sends this value and the token request sends the verifier, so the two
    // constants must change together.
    const std::string challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    const std::string redirectUri = "http://localhost:49152";
    // Has to stay the percent-encoded form of `redirectUri`, because the query and form builders
    // insert values as they are.
    const std::string encodedRedirectUri = "http%3A%2F%2Flocalhost%3A49152";

    /** The login query the library sends, with one parameter replaced (or dropped when `value` is empty). */
    std::string loginQuery (const std::string& name = {}, const std::string& value = {})
    {
        // Values stand here already encoded; the plus in the scope is an encoded space.
        const std::vector<std::pair<std::string, std::string>> parameters {
            { "client_id", "the-client" }, { "response_type", "code" }, { "code_challenge", challenge },
            { "code_challenge_method", "S256" }, { "scope", "email+openid" }, { "redirect_uri", encodedRedirectUri },
            { "state", "st4te_-" }
        };

        std::string query;

        for (auto& [key, current] : parameters)
        {
            // An empty `name` matches no key, so calling without arguments gives the full query.
            // With "state" and an empty value, the query simply ends after redirect_uri.
            const auto& chosen = key == name ? value : current;

            if (! chosen.empty())
                query += (query.empty() ? "" : "&") + key + "=" + chosen;
        }

        return query;
    }

    class TokenEndpointTest : public ::testing::Test
    {
    protected:
        FakeServices services;

        // A fatal failure here makes the framework skip the test body, so no test runs against a
        // server that did not start. The client id has to match the one in loginQuery and
        // codeForm.
        void SetUp() override
        {
            ASSERT_TRUE (services.start());
            services.signIn().setClientId ("the-client");
        }

        // Gives back the server's own answer with the redirect not followed, so callers can
        // inspect status 302 and the Location header.
        HttpResult login (const std::string& query)
        {
            return perform (HttpCall::get (services.baseUrl() + "/login?" + query));
        }

        HttpResult postForm (const std::string& form)
        {
            return perform (HttpCall::withBody ("POST", services.baseUrl() + "/oauth2/token", form, "application/x-www-form-urlencoded"));
        }

        /** The code that a successful login hands to the receiver. */
        std::string codeFromLogin()
        {
            // A redirect with an error, or any other unexpected Location, fails the match and
            // yields an empty string, which callers can test for.
            const auto location = login (loginQuery()).headerValue ("Location");
            std::smatch match;
            return std::regex_match (location, match, std::regex ("http://localhost:49152\\?code=([0-9a-f]{32})&state=st4te_-")) ? match[1].str() : std::string();
        }

        // The body of a token request for `code`. The redirect address and verifier must agree
        // with those of the login that issued the code, which holds for the defaults.
        static std::string codeForm (const std::string& code, const std::string& codeVerifier = verifier)
        {
            return "grant_type=authorization_code&code=" + code + "&client_id=the-client&redirect_uri=" + encodedRedirectUri
                 + "&code_verifier=" + codeVerifier;
        }
    };

    // Decodes the middle part of a JWT without checking its signature. A malformed token yields an
    // empty Json, so a claim lookup in a test fails as a comparison rather than as a crash.
    Json idTokenPayload (const std::string& idToken)
    {
        const auto firstDot = idToken.find ('.');
        const auto secondDot = idToken.find ('.', firstDot + 1);

        // Exactly two dots are required. When the first is not found, firstDot + 1 wraps to 0 and
        // the second search also finds nothing, so the token is still refused.
        if (firstDot == std::string::npos || secondDot == std::string::npos || idToken.find ('.', secondDot + 1) != std::string::npos)
            return {};

        const auto payload = base64UrlDecode (idToken.substr (firstDot + 1, secondDot - firstDot - 1));
        return payload ? Json::parse (*payload).value_or (Json()) : Json();
    }

    std::string hex (const std::string& bytes)
    {
        std::string text;

        // The unsigned type matters: a byte such as 0xba in a signed char would be negative and
        // index before the digit string. Here it gives 11 and 10, hence "ba".
        for (unsigned char c : bytes)
            text += { "0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 0xf] };

        return text;
    }
} // namespace

TEST (Sha256, MatchesPublishedDigests)
{
    EXPECT_EQ (hex (sha256 ("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (hex (sha256 ("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message has 56 bytes. With the padding byte and the 8-byte length it needs 65, one more
    // than a 64-byte block, so the padding spills into a second block.
    EXPECT_EQ (hex (sha256 ("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ (base64UrlEncode (sha256 (verifier)), challenge);
}

TEST_F (TokenEndpointTest, LoginRedirectsToTheReceiverWithACodeAndTheState)
{
    services.signIn().setLoginUser ("bea");
    const auto result = login (loginQuery());
    ASSERT_EQ (result.status, 302);
    EXPECT_TRUE (std::regex_match (result.headerValue ("Location"), std::regex ("http://localhost:49152\\?code=[0-9a-f]{32}&state=st4te_-")))
        << result.headerValue ("Location");

    // The server keeps a record of the logins that issued a code, which shows how it decoded the
    // query, such as a redirect address without percent signs.
    const auto logins = services.signIn().authorizationRequests();
    ASSERT_EQ (logins.size(), 1u);
    EXPECT_EQ (logins[0].clientId, "the-client");
    EXPECT_EQ (logins[0].redirectUri, redirectUri);
    EXPECT_EQ (logins[0].codeChallenge, challenge);
    EXPECT_EQ (logins[0].state, "st4te_-");
    EXPECT_EQ (logins[0].userName, "bea");
}

TEST_F (TokenEndpointTest, LoginChecksItsQuery)
{
    struct Case
    {
        std::string parameter;
        std::string value;
        std::string outcome;    ///< "page" for a 400 page, else the start of the Location
    };

    // The expected outcomes follow one rule: a bad client_id or redirect_uri is answered with a
    // page, since there is no accepted address to redirect to, while other faults are reported to
    // the redirect address. An empty value drops the parameter, and the first row changes nothing.
    // The challenge ending in a plus keeps the right length of 43, so it tests the character check
    // and not the length check.
    const std::vector<Case> cases {
        { "", "", "http://localhost:49152?code=" },
        { "redirect_uri", "http%3A%2F%2F127.0.0.1%3A49161%2Fcb", "http://127.0.0.1:49161/cb?code=" },
        { "redirect_uri", "http%3A%2F%2F%5B%3A%3A1%5D%3A5000", "http://[::1]:5000?code=" },
        { "state", "", "http://localhost:49152?code=" },
        { "client_id", "", "page" },
        { "client_id", "other", "page" },
        { "redirect_uri", "", "page" },
        { "redirect_uri", "https%3A%2F%2Flocalhost%3A49152", "page" },
        { "redirect_uri", "http%3A%2F%2Fevil.example%3A49152", "page" },
        { "redirect_uri", "http%3A%2F%2Flocalhost", "page" },
        { "redirect_uri", "http%3A%2F%2Flocalhost%3A99999", "page" },
        { "redirect_uri", "http%3A%2F%2Flocalhost.evil.example%3A49152", "page" },
        { "redirect_uri", "http%3A%2F%2Flocalhost%3A49152%3Fx%3D1", "page" },
        { "response_type", "token", "http://localhost:49152?error=unsupported_response_type&" },
        { "code_challenge_method", "plain", "http://localhost:49152?error=invalid_request&" },
        { "code_challenge", "short", "http://localhost:49152?error=invalid_request&" },
        { "code_challenge", challenge.substr (0, 42) + "+", "http://localhost:49152?error=invalid_request&" },
        { "scope", "email", "http://localhost:49152?error=invalid_scope&" },
    };

    for (auto& c : cases)
    {
        const auto result = login (loginQuery (c.parameter, c.value));

        if (c.outcome == "page")
        {
            EXPECT_EQ (result.status, 400) << c.parameter << "=" << c.value;
            EXPECT_EQ (result.headerValue ("Location"), "") << c.parameter << "=" << c.value;
        }
        else
        {
            EXPECT_EQ (result.status, 302) << c.parameter << "=" << c.value;
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // rest of the address, such as the random code, stays open.
            EXPECT_EQ (result.headerValue ("Location").rfind (c.outcome, 0), 0u) << c.parameter << "=" << c.value << ": " << result.headerValue ("Location");
        }
    }
}

TEST_F (TokenEndpointTest, StateIsEchoedOmittedOrAlteredAsSet)
{
    // The second value is what must follow the code in the redirect; altering appends an x to the
    // state that was sent.
    const std::vector<std::pair<StateEcho, std::string>> cases { { StateEcho::echo, "&state=st4te_-" },
                                                                 { StateEcho::omit, "" },
                                                                 { StateEcho::alter, "&state=st4te_-x" } };

    for (auto& [echo, ending] : cases)
    {
        services.signIn().setStateEcho (echo);
        const auto location = login (loginQuery()).headerValue ("Location");
        EXPECT_TRUE (std::regex_match (location, std::regex ("http://localhost:49152\\?code=[0-9a-f]{32}" + ending))) << location;
    }
}

TEST_F (TokenEndpointTest, ScriptedLoginFailuresRedirectWithTheErrorOnce)
{
    // Failures queue up and each is used by one login, in the order they were added. The third
    // login therefore succeeds again.
    services.signIn().failNextLogin (LoginFailure::denied());
    services.signIn().failNextLogin ({ "server_error", "" });

    EXPECT_EQ (login (loginQuery()).headerValue ("Location"),
               "http://localhost:49152?error=access_denied&error_description=The+user+denied+the+sign-in&state=st4te_-");
    // An empty description leaves out the error_description parameter altogether.
    EXPECT_EQ (login (loginQuery()).headerValue ("Location"), "http://localhost:49152?error=server_error&state=st4te_-");
    EXPECT_FALSE (codeFromLogin().empty());
    EXPECT_EQ (services.signIn().authorizationRequests().size(), 1u) << "failed logins issue no code";
}

TEST_F (TokenEndpointTest, FormLoginSubmitsItselfAndRedirectsOnItsPost)
{
    services.signIn().setLoginPage (LoginPage::form);
    const auto page = login (loginQuery());
    ASSERT_EQ (page.status, 200);
    EXPECT_EQ (page.headerValue ("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE (page.body.find ("<body onload=\"document.forms[0].submit()\">"), std::string::npos) << page.body;
    EXPECT_NE (page.body.find ("<form method=\"post\" action=\"login\">"), std::string::npos) << page.body;

    std::smatch ticket;
    ASSERT_TRUE (std::regex_search (page.body, ticket, std::regex ("name=\"ticket\" value=\"([0-9a-f]{32})\""))) << page.body;
    // Posts the same ticket on each call, which lets the test submit one form twice.
    const auto submit = [&] { return perform (HttpCall::withBody ("POST", services.baseUrl() + "/login", "ticket=" + ticket[1].str(), "application/x-www-form-urlencoded")); };

    const auto redirect = submit();
    EXPECT_EQ (redirect.status, 302);
    EXPECT_TRUE (std::regex_match (redirect.headerValue ("Location"), std::regex ("http://localhost:49152\\?code=[0-9a-f]{32}&state=st4te_-")));
    EXPECT_EQ (submit().status, 400) << "a form is submitted once";
}

TEST_F (TokenEndpointTest, CodeGrantChecksThePkceVerifierAndIsSingleUse)
{
    services.signIn().setLoginUser ("bea");
    const auto code = codeFromLogin();
    ASSERT_FALSE (code.empty());

    const auto result = postForm (codeForm (code));
    ASSERT_EQ (result.status, 200) << result.body;
    const auto reply = result.json();
    EXPECT_EQ (idTokenPayload (reply["id_token"].asString())["cognito:username"].asString(), "bea");
    EXPECT_FALSE (reply["refresh_token"].asString().empty());
    EXPECT_EQ (reply["token_type"].asString(), "Bearer");
    EXPECT_EQ (reply["expires_in"].asNumber(), 3600);
    // Asks the server which user the access token stands for, so the token is shown to be
    // registered and not merely well formed.
    EXPECT_EQ (services.tokens().userForAccessToken (reply["access_token"].asString()), "bea");

    // The second post is identical to the first, so only the earlier use of the code can explain
    // the refusal. The refresh below shows that this refusal leaves the tokens already issued in
    // force.
    EXPECT_EQ (postForm (codeForm (code)).json()["error_description"].asString(), "the authorization code was already used");
    EXPECT_EQ (postForm ("grant_type=refresh_token&client_id=the-client&refresh_token=" + reply["refresh_token"].asString()).status, 200);
}

TEST_F (TokenEndpointTest, CodeGrantFailures)
{
    struct Case
    {
        // Builds the form from a code issued just before. Rows that test an unknown or missing
        // code ignore it.
        std::function<std::string (const std::string& code)> form;
        std::string error;
        std::string description;
    };

    // Each row spoils one thing in an otherwise valid form. The verifier of 43 letters has an
    // allowed length and so gets as far as the comparison with the challenge, while "short" and
    // the empty one stop at the length check.
    const std::vector<Case> cases {
        { [] (auto& code) { return codeForm (code, std::string (43, 'A')); }, "invalid_grant", "code_verifier does not match the code challenge" },
        { [] (auto& code) { return codeForm (code, "short"); }, "invalid_request", "code_verifier must have 43 to 128 characters" },
        { [] (auto& code) { return codeForm (code, ""); }, "invalid_request", "code_verifier must have 43 to 128 characters" },
        { [] (auto&) { return codeForm ("0123456789abcdef0123456789abcdef"); }, "invalid_grant", "unknown authorization code" },
        { [] (auto&) { return codeForm (""); }, "invalid_request", "code is missing" },
        { [] (auto& code) { return std::regex_replace (codeForm (code), std::regex ("49152"), "49153"); }, "invalid_grant",
          "redirect_uri differs from the one of the login" },
        { [] (auto& code) { return std::regex_replace (codeForm (code), std::regex ("the-client"), "other"); }, "invalid_client", "unknown client_id" },
    };

    for (auto& c : cases)
    {
        // Every row gets a fresh code, so a row cannot fail merely because an earlier one used up
        // the code.
        const auto form = c.form (codeFromLogin());
        const auto result = postForm (form);
        EXPECT_EQ (result.status, 400) << form;
        EXPECT_EQ (result.json(), Json::object ({ { "error", c.error }, { "error_description", c.description } })) << form;
    }
}

TEST_F (TokenEndpointTest, CodeIssuedWithoutABrowserIsBoundToItsRequest)
{
    // The code is bound to the same challenge and redirect address that codeForm answers, so the
    // default form can redeem it with no login request.
    const auto code = services.signIn().issueAuthorizationCode ({ "the-client", redirectUri, challenge, "", "cid" });
    const auto reply = postForm (codeForm (code)).json();
    EXPECT_EQ (idTokenPayload (reply["id_token"].asString())["cognito:username"].asString(), "cid");
}

TEST_F (TokenEndpointTest, RefreshGrantGivesNewTokensForTheSameUser)
{
    const auto tokens = services.issueTokens ("ann");
    const auto result = postForm ("grant_type=refresh_token&refresh_token=" + tokens.refreshToken + "&client_id=the-client");
    ASSERT_EQ (result.status, 200);

    const auto reply = result.json();
    EXPECT_EQ (idTokenPayload (reply["id_token"].asString())["cognito:username"].asString(), "ann");
    EXPECT_NE (reply["access_token"].asString(), tokens.accessToken);
    // Without rotation the old refresh token stays in use, and the reply carries no new one.
    EXPECT_FALSE (reply.has ("refresh_token"));
    EXPECT_EQ (reply["expires_in"].asNumber(), 3600);
    EXPECT_EQ (reply["token_type"].asString(), "Bearer");
    EXPECT_EQ (services.tokens().userForAccessToken (reply["access_token"].asString()), "ann");
}

TEST_F (TokenEndpointTest, RotatedRefreshTokenReplacesTheOldOne)
{
    services.tokens().setRotateRefreshTokens (true);
    const auto tokens = services.issueTokens();
    const auto form = [] (const std::string& token) { return "grant_type=refresh_token&client_id=the-client&refresh_token=" + token; };

    const auto rotated = postForm (form (tokens.refreshToken)).json()["refresh_token"].asString();
    EXPECT_FALSE (rotated.empty());
    EXPECT_NE (rotated, tokens.refreshToken);
    // The old token has to fail after one use, while the token that replaced it works in the next
    // line.
    EXPECT_EQ (postForm (form (tokens.refreshToken)).json()["error"].asString(), "invalid_grant");
    EXPECT_EQ (postForm (form (rotated)).status, 200);
}

TEST_F (TokenEndpointTest, ExpiresInFollowsTheSetting)
{
    // Set before the tokens are issued, since the lifetime is checked both in the issued set and
    // in the refresh reply.
    services.tokens().setExpiresIn (100);
    const auto tokens = services.issueTokens();
    EXPECT_EQ (tokens.expiresIn, 100);
    EXPECT_EQ (postForm ("grant_type=refresh_token&client_id=the-client&refresh_token=" + tokens.refreshToken).json()["expires_in"].asNumber(), 100);
}

TEST_F (TokenEndpointTest, RequestErrorsAreOAuthErrorObjects)
{
    const auto tokens = services.issueTokens();

    struct Case
    {
        std::string form;
        std::string error;
    };

    // The rows also fix the order of the checks: the empty form lacks both client_id and
    // grant_type, and it is the client that is reported. The fourth and fifth rows carry a valid
    // refresh token, so only the missing parameter can cause their errors.
    const std::vector<Case> cases { { "grant_type=refresh_token&client_id=the-client&refresh_token=refresh-unknown", "invalid_grant" },
                                    { "grant_type=refresh_token&client_id=the-client", "invalid_request" },
                                    { "grant_type=password&client_id=the-client&username=a", "unsupported_grant_type" },
                                    { "client_id=the-client&refresh_token=" + tokens.refreshToken, "invalid_request" },
                                    { "grant_type=refresh_token&refresh_token=" + tokens.refreshToken, "invalid_client" },
                                    { "", "invalid_client" } };

    for (auto& c : cases)
    {
        const auto result = postForm (c.form);
        EXPECT_EQ (result.status, 400) << c.form;
        EXPECT_EQ (result.json()["error"].asString(), c.error) << c.form;
        EXPECT_TRUE (result.json()["error_description"].isString()) << c.form;
    }

    // The body would be read as a form under the right content type, but it is labelled as JSON.
    // Only the error code is checked here.
    const auto notAForm = perform (HttpCall::withBody ("POST", services.baseUrl() + "/oauth2/token", "grant_type=refresh_token", "application/json"));
    EXPECT_EQ (notAForm.json()["error"].asString(), "invalid_request");
}

TEST_F (TokenEndpointTest, RevokedRefreshTokenIsAnInvalidGrant)
{
    const auto tokens = services.issueTokens();
    services.revokeRefreshTokens();
    EXPECT_EQ (postForm ("grant_type=refresh_token&client_id=the-client&refresh_token=" + tokens.refreshToken).json()["error"].asString(), "invalid_grant");
}

TEST_F (TokenEndpointTest, FormValuesArePercentDecoded)
{
    const auto tokens = services.issueTokens();
    std::string encoded;

    // A hyphen needs no encoding in a form, yet a server must accept it encoded. A token such as
    // "a-b" is sent as "a%2Db" and has to be found under its decoded name.
    for (char c : tokens.refreshToken)
        encoded += c == '-' ? std::string ("%2D") : std::string (1, c);

    EXPECT_EQ (postForm ("grant_type=refresh_token&client_id=the%2Dclient&refresh_token=" + encoded).status, 200);
}

TEST_F (TokenEndpointTest, IdTokenIsAThreePartJwtWithTheUserClaim)
{
    const auto tokens = services.issueTokens ("ann");
    const auto payload = idTokenPayload (tokens.idToken);
    EXPECT_EQ (payload["cognito:username"].asString(), "ann");
    // The token's own lifetime, from issue to expiry in seconds, must agree with the expiresIn
    // value handed out beside it.
    EXPECT_EQ (payload["exp"].asNumber() - payload["iat"].asNumber(), tokens.expiresIn);
    EXPECT_EQ (tokens.idToken.find_first_of ("+/="), std::string::npos) << "base64url without padding";

    const auto session = tokens.toJson();
    EXPECT_EQ (session["refresh_token"].asString(), tokens.refreshToken);
    EXPECT_EQ (session["issued_on"].asNumber(), static_cast<double> (tokens.issuedOn));
}

TEST (Base64Url, RoundTripsEveryLength)
{
    std::string bytes;

    // Base64 works in groups of three bytes, so lengths 0 to 9 cover every remainder several
    // times. The bytes start at 0xf0, so their high bit is set and a sign error in the coding
    // would show.
    for (int length = 0; length < 10; ++length)
    {
        EXPECT_EQ (base64UrlDecode (base64UrlEncode (bytes)), bytes);
        bytes += static_cast<char> (0xf0 + length);
    }

    // The bits 11111011 11111111 split into 62, 63 and, padded with two zero bits, 60. These are
    // "-", "_" and "8", so both characters that differ from plain base64 appear, and no "="
    // follows.
    EXPECT_EQ (base64UrlEncode ("\xfb\xff"), "-_8");
    // The plus belongs to the plain base64 alphabet, so decoding gives no value instead of
    // skipping it.
    EXPECT_FALSE (base64UrlDecode ("a+b"));
}
