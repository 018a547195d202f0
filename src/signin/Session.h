#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace oq
{

/** The OAuth tokens that the sign-in service issued for the user. Immutable once made,
    so any thread may read a shared one. */
struct Session
{
    /** Fills the fields from JSON text without validating it; Session::parse validates.
        A missing "issued_on" reads as the current time. Any thread. */
    explicit Session (const juce::String& text);

    /** A session from the session file's text or a token endpoint's answer, or null with
        the reason in whyNot. Any thread. */
    static std::shared_ptr<Session> parse (const juce::String& text, juce::String& whyNot);

    /** The same from JSON already parsed. Any thread. */
    static std::shared_ptr<Session> fromJson (const juce::var& json, juce::String& whyNot);

    /** True when the access token is within 120 seconds of its expiry, or past it. */
    bool needsRefresh() const;

    /** The session file's text: multi-line JSON of every field but the user name. */
    juce::String toJson() const;

    const juce::String id_token;
    const juce::String access_token;
    const juce::String refresh_token;
    const juce::String token_type;
    const int expires_in;          // seconds, counted from issued_on
    const juce::int64 issued_on;   // seconds since 1970-01-01 UTC
    const juce::String username;   // the id token's "cognito:username" claim, or empty

private:
    explicit Session (const juce::var& json);
};

/** The "cognito:username" claim of an id token, or empty when the token is not a JWT or
    its payload has no such claim. The token is not verified. Pure; any thread. */
juce::String usernameFromIdToken (const juce::String& idToken);

} // namespace oq
