/*
 * Checks the random verifier and the challenge derived from it, against a published example and
 * over many generated pairs.
 */
#include "signin/Pkce.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// 32 bytes are 256 bits; at 6 bits per character that takes 43 characters once the padding is
// dropped.
bool isBase64UrlOfLength43 (const juce::String& text)
{
    return text.length() == 43
        && text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
}

TEST (Pkce, challengeMatchesTheRfc7636Example)
{
    EXPECT_EQ (oq::makePkceChallenge ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
               "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST (Pkce, pairsAreWellFormedAndNeverRepeat)
{
    // A set keeps equal texts once, so its final size falls below 1000 if any verifier repeats.
    std::set<juce::String> verifiers;

    for (int i = 0; i < 1000; ++i)
    {
        const auto pair = oq::makePkcePair();

        EXPECT_TRUE (isBase64UrlOfLength43 (pair.verifier)) << pair.verifier;
        EXPECT_TRUE (isBase64UrlOfLength43 (pair.challenge)) << pair.challenge;
        EXPECT_EQ (pair.challenge, oq::makePkceChallenge (pair.verifier));
        verifiers.insert (pair.verifier);
    }

    EXPECT_EQ (verifiers.size(), 1000u);
}

TEST (Pkce, randomTextHasTheLengthOfItsBytes)
{
    EXPECT_EQ (oq::makeRandomBase64Url (32).length(), 43);
    // Three bytes fill four characters exactly, so this length has no padding to drop.
    EXPECT_EQ (oq::makeRandomBase64Url (3).length(), 4);
    EXPECT_NE (oq::makeRandomBase64Url (32), oq::makeRandomBase64Url (32));
}
} // namespace
