/*
 * Checks how a session is parsed from JSON text, written back and judged for renewal, without any
 * file or network. sessionText builds the input around an id token, and urlSegmentOf builds that
 * token's middle part, from which the user name is read. Session::parse gives null and a reason
 * when it refuses a text, and the tables of inputs pin down both.
 */
#include "signin/Session.h"

#include "signin/Base64Url.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::String urlSegmentOf (const juce::String& text)
{
    return oq::base64ToBase64Url (juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

const auto annToken = "eyJhbGciOiJSUzI1NiJ9." + urlSegmentOf (R"({"sub":"1","cognito:username":"ann"})") + ".c2ln";

// rest replaces all the members after id_token, so a test can leave one out or give it a wrong
// type. The default holds the other two required ones.
juce::String sessionText (const juce::String& idToken, const juce::String& rest = R"("access_token": "a", "refresh_token": "r")")
{
    return "{\"id_token\": " + juce::JSON::toString (idToken) + ", " + rest + "}";
}

juce::int64 nowInSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

struct Refusal
{
    juce::String text;
    const char* reason;
};

TEST (SessionParse, refusesWithTheFirstReason)
{
    // Only the first fault is reported: {} lacks all three tokens but names id_token. An empty
    // string, a number, null or an array counts as missing. A token needs exactly three parts, and
    // empty ones count, so "a.b.c." fails with four. "h.*.s" has the right shape but a character
    // outside the alphabet, and "abcde" has a length no base64 text can have, one more than a
    // multiple of four.
    const Refusal refusals[] = {
        { "", "not a JSON object" },
        { "   ", "not a JSON object" },
        { "[]", "not a JSON object" },
        { "\"x\"", "not a JSON object" },
        { "42", "not a JSON object" },
        { "{\"id_token\": ", "not a JSON object" },
        { "{}", "missing id_token" },
        { R"({"access_token": "a"})", "missing id_token" },
        { R"({"id_token": 5, "access_token": "a", "refresh_token": "r"})", "missing id_token" },
        { sessionText (annToken, R"("refresh_token": "r")"), "missing access_token" },
        { sessionText (annToken, R"("access_token": "", "refresh_token": "r")"), "missing access_token" },
        { sessionText (annToken, R"("access_token": 7, "refresh_token": "r")"), "missing access_token" },
        { sessionText (annToken, R"("access_token": "a", "refresh_token": null)"), "missing refresh_token" },
        { sessionText (annToken, R"("access_token": "a", "refresh_token": ["r"])"), "missing refresh_token" },
        { sessionText ("a.b"), "id_token is not a JWT" },
        { sessionText ("a.b.c.d"), "id_token is not a JWT" },
        { sessionText ("a..b.c"), "id_token is not a JWT" },
        { sessionText ("a.b.c."), "id_token is not a JWT" },
        { sessionText ("nodots"), "id_token is not a JWT" },
        { sessionText ("h.*.s"), "id_token does not decode" },
        { sessionText ("h.abcde.s"), "id_token does not decode" },
    };

    for (const auto& r : refusals)
    {
        juce::String whyNot;
        EXPECT_EQ (oq::Session::parse (r.text, whyNot), nullptr) << r.text;
        EXPECT_EQ (whyNot, r.reason) << r.text;
    }
}

TEST (SessionParse, readsEveryField)
{
    juce::String whyNot;
    const auto session = oq::Session::parse (sessionText (annToken, R"("access_token": "a", "refresh_token": "r",
        "token_type": "Bearer", "expires_in": 3600, "issued_on": 1700000000, "unknown": {"x": 1})"), whyNot);

    ASSERT_NE (session, nullptr) << whyNot;
    EXPECT_EQ (session->id_token, annToken);
    EXPECT_EQ (session->access_token, "a");
    EXPECT_EQ (session->refresh_token, "r");
    EXPECT_EQ (session->token_type, "Bearer");
    EXPECT_EQ (session->expires_in, 3600);
    EXPECT_EQ (session->issued_on, 1700000000);
    EXPECT_EQ (session->username, "ann");
}

TEST (SessionParse, optionalMembersTakeTheirDefaults)
{
    // The text has no issued_on, so the parse takes the current time; the readings before and
    // after it give the range it has to fall in.
    const auto before = nowInSeconds();
    juce::String whyNot;
    const auto session = oq::Session::parse (sessionText (annToken), whyNot);
    const auto after = nowInSeconds();

    ASSERT_NE (session, nullptr) << whyNot;
    EXPECT_EQ (session->token_type, "");
    EXPECT_EQ (session->expires_in, 0);
    EXPECT_GE (session->issued_on, before);
    EXPECT_LE (session->issued_on, after);
    EXPECT_TRUE (session->needsRefresh());
}

struct NumberCase
{
    const char* json;
    int expiresIn;
    juce::int64 issuedOn;
};

TEST (SessionParse, convertsNumbersWithinRange)
{
    // Numbers in quotes are converted and fractions cut off, so 3600.9 gives 3600. Values out of
    // range stop at the limits of the type instead of wrapping round. Text without a number gives
    // 0, and true gives 1.
    const NumberCase cases[] = {
        { R"("expires_in": "3600", "issued_on": "1700000000")", 3600, 1700000000 },
        { R"("expires_in": 3600.9, "issued_on": 1700000000.7)", 3600, 1700000000 },
        { R"("expires_in": -5, "issued_on": -7)", -5, -7 },
        { R"("expires_in": 1e300, "issued_on": 1e300)", std::numeric_limits<int>::max(), std::numeric_limits<juce::int64>::max() },
        { R"("expires_in": -1e300, "issued_on": -1e300)", std::numeric_limits<int>::min(), std::numeric_limits<juce::int64>::min() },
        { R"("expires_in": "soon", "issued_on": true)", 0, 1 },
    };

    for (const auto& c : cases)
    {
        juce::String whyNot;
        const auto session = oq::Session::parse (sessionText (annToken, juce::String (R"("access_token": "a", "refresh_token": "r", )") + c.json), whyNot);

        ASSERT_NE (session, nullptr) << c.json << ": " << whyNot;
        EXPECT_EQ (session->expires_in, c.expiresIn) << c.json;
        EXPECT_EQ (session->issued_on, c.issuedOn) << c.json;
        session->needsRefresh(); // no overflow for any stored value
    }
}

TEST (SessionParse, payloadThatIsNotJsonGivesNoUserName)
{
    // Plain words, an object without the claim, an array and an empty payload yield no name, yet
    // each parse succeeds: a session may lack a user name, but not a token.
    for (const auto& idToken : { "h." + urlSegmentOf ("plain words") + ".s",
                                 "h." + urlSegmentOf (R"({"username":"ann"})") + ".s",
                                 "h." + urlSegmentOf (R"(["cognito:username"])") + ".s",
                                 juce::String ("h..s") })
    {
        juce::String whyNot;
        const auto session = oq::Session::parse (sessionText (idToken), whyNot);

        ASSERT_NE (session, nullptr) << idToken << ": " << whyNot;
        EXPECT_EQ (session->username, "") << idToken;
    }
}

TEST (UsernameFromIdToken, readsOnlyTheClaimOfAThreePartToken)
{
    EXPECT_EQ (oq::usernameFromIdToken (annToken), "ann");
    EXPECT_EQ (oq::usernameFromIdToken ("h." + urlSegmentOf (R"({"cognito:username":42})") + ".s"), "42");
    EXPECT_EQ (oq::usernameFromIdToken (annToken + ".x"), "");
    EXPECT_EQ (oq::usernameFromIdToken ("h.*.s"), "");
    EXPECT_EQ (oq::usernameFromIdToken (""), "");
}

TEST (SessionToJson, writesTheSessionFileFormat)
{
    // The quote in the access token tests the escaping. 17000000000 does not fit in 32 bits, so a
    // narrower issued_on would show up here.
    const oq::Session session (sessionText (annToken, R"("access_token": "a\"b", "refresh_token": "r",
        "token_type": "Bearer", "expires_in": 3600, "issued_on": 17000000000)"));

    // The order of the members, the two spaces of indent and the CRLF line ends are all fixed,
    // with no line end after the last brace.
    EXPECT_EQ (session.toJson(),
               "{\r\n"
               "  \"id_token\": \"" + annToken + "\",\r\n"
               "  \"access_token\": \"a\\\"b\",\r\n"
               "  \"refresh_token\": \"r\",\r\n"
               "  \"token_type\": \"Bearer\",\r\n"
               "  \"expires_in\": 3600,\r\n"
               "  \"issued_on\": 17000000000\r\n"
               "}");
}

TEST (SessionToJson, readsBackTheSameSession)
{
    // issued_on is left out, so original takes the current time. toJson has to write it down, or
    // the copy would count its lifetime from a later moment.
    const oq::Session original (sessionText (annToken, R"("access_token": "a", "refresh_token": "r", "expires_in": 60)"));

    juce::String whyNot;
    const auto copy = oq::Session::parse (original.toJson(), whyNot);

    ASSERT_NE (copy, nullptr) << whyNot;
    EXPECT_EQ (copy->id_token, original.id_token);
    EXPECT_EQ (copy->access_token, original.access_token);
    EXPECT_EQ (copy->refresh_token, original.refresh_token);
    EXPECT_EQ (copy->token_type, original.token_type);
    EXPECT_EQ (copy->expires_in, original.expires_in);
    EXPECT_EQ (copy->issued_on, original.issued_on);
    // The name is not stored as a member of its own, as the checks below show; the copy reads it
    // from the encoded id token again.
    EXPECT_EQ (copy->username, "ann");
    EXPECT_FALSE (original.toJson().contains ("username"));
    EXPECT_FALSE (original.toJson().contains ("ann"));
}

struct RefreshCase
{
    int expiresIn;
    juce::int64 issuedAgo; // seconds before now; negative: in the future
    bool needsRefresh;
};

TEST (SessionNeedsRefresh, withinTheLastTwoMinutes)
{
    // Renewal is due within the last 120 seconds. Issued 3600 - 120 - 5 = 3475 s ago, a session of
    // 3600 s has 125 left, so no; issued 3485 s ago it has 115, so yes. An issue time in the
    // future adds to the rest: 100 + 30 = 130. The 5 seconds of room keep the result stable while
    // the clock goes on.
    const RefreshCase cases[] = {
        { 3600, 0, false },
        { 3600, 3600 - 120 - 5, false },
        { 3600, 3600 - 120 + 5, true },
        { 3600, 7200, true },
        { 0, 0, true },
        { 120, -5, false },   // issued in the future
        { 100, -30, false },
        { 100, 0, true },
        { std::numeric_limits<int>::min(), 0, true },
        { std::numeric_limits<int>::max(), 0, false },
    };

    for (const auto& c : cases)
    {
        const auto text = sessionText (annToken, R"("access_token": "a", "refresh_token": "r", "expires_in": )"
                                                     + juce::String (c.expiresIn) + ", \"issued_on\": "
                                                     + juce::String (nowInSeconds() - c.issuedAgo));

        EXPECT_EQ (oq::Session (text).needsRefresh(), c.needsRefresh) << c.expiresIn << " issued " << c.issuedAgo << " s ago";
    }
}
} // namespace
