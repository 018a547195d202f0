/*
 * Turns JSON from the session file or the token endpoint into a set of tokens and back, and tells
 * when they are due for renewal. Reading has two levels: the constructors take whatever they get
 * and leave a missing token empty, while fromJson first checks the required tokens and the id
 * token's form and constructs only after that. Because toJson writes issued_on as well, a session
 * read back from disk keeps its age.
 */
#include "signin/Session.h"

#include "common/JsonParse.h"
#include "signin/Base64Url.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace oq
{
namespace
{
    constexpr int refreshMarginSeconds = 120;

    juce::int64 nowInSeconds()
    {
        return juce::Time::currentTimeMillis() / 1000;
    }

    // Hand-edited files may hold any number: out-of-range values are clamped instead of
    // being converted with undefined behaviour.
    template <typename Integer>
    Integer toClampedInteger (const juce::var& value)
    {
        // For a 64-bit Integer the highest value rounds up to 2^63 as a double, one more than the
        // type can hold. The comparison below must therefore be ">=" and not ">".
        constexpr auto lowest = (double) std::numeric_limits<Integer>::lowest();
        constexpr auto highest = (double) std::numeric_limits<Integer>::max();

        // A number written as a string is accepted too: "3600" gives 3600, and text that is no
        // number gives 0.
        const auto number = value.isString() ? value.toString().getDoubleValue()
                                             : (double) value;

        // NaN compares false with both limits and would otherwise reach the cast.
        if (std::isnan (number))
            return 0;

        if (number <= lowest)
            return std::numeric_limits<Integer>::lowest();

        if (number >= highest)
            return std::numeric_limits<Integer>::max();

        return (Integer) number;
    }

    // The middle one of exactly three "."-separated parts.
    std::optional<juce::String> jwtPayloadSegment (const juce::String& token)
    {
        const auto firstDot = token.indexOfChar ('.');
        // Without a first dot this search starts at 0 and finds none either. For "a.b.c" the dots
        // are at 1 and 3, and the result is "b".
        const auto secondDot = token.indexOfChar (firstDot + 1, '.');

        if (firstDot < 0 || secondDot < 0 || token.indexOfChar (secondDot + 1, '.') >= 0)
            return std::nullopt;

        return token.substring (firstDot + 1, secondDot);
    }

    bool isNonEmptyString (const juce::var& value)
    {
        return value.isString() && value.toString().isNotEmpty();
    }
} // namespace

Session::Session (const juce::String& text)
    : Session (parseJsonOrVoid (text))
{
}

// Members are initialised in the order of their declaration, not of this list. username is read
// from id_token, so id_token must stay declared before it.
Session::Session (const juce::var& json)
    : id_token (json["id_token"].toString()),
      access_token (json["access_token"].toString()),
      refresh_token (json["refresh_token"].toString()),
      token_type (json["token_type"].toString()),
      expires_in (toClampedInteger<int> (json["expires_in"])),
      issued_on (json.hasProperty ("issued_on") ? toClampedInteger<juce::int64> (json["issued_on"])
                                                : nowInSeconds()),
      username (usernameFromIdToken (id_token))
{
}

std::shared_ptr<Session> Session::parse (const juce::String& text, juce::String& whyNot)
{
    return fromJson (parseJsonOrVoid (text), whyNot);
}

std::shared_ptr<Session> Session::fromJson (const juce::var& json, juce::String& whyNot)
{
    if (json.getDynamicObject() == nullptr) // an array is an object to juce::var
    {
        whyNot = "not a JSON object";
        return nullptr;
    }

    // The other fields may be missing: an absent expires_in reads as 0, which makes a session
    // issued now due for renewal at once.
    for (const auto* key : { "id_token", "access_token", "refresh_token" })
    {
        if (! isNonEmptyString (json[key]))
        {
            whyNot = juce::String ("missing ") + key;
            return nullptr;
        }
    }

    const auto payload = jwtPayloadSegment (json["id_token"].toString());

    if (! payload.has_value())
    {
        whyNot = "id_token is not a JWT";
        return nullptr;
    }

    try
    {
        // Only whether this throws matters here. The constructor's own decoding hides a failure
        // behind an empty user name.
        decodeJwtPayload (*payload);
    }
    catch (...)
    {
        whyNot = "id_token does not decode";
        return nullptr;
    }

    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<Session> (new Session (json));
}

bool Session::needsRefresh() const
{
    // With expires_in 3600 the answer turns true once more than 3480 seconds have passed. An
    // issued_on in the future gives a negative time.
    const auto elapsed = (double) juce::Time::currentTimeMillis() / 1000.0 - (double) issued_on;

    // In 64 bits, so that no stored value can overflow the margin.
    return elapsed > (double) ((juce::int64) expires_in - refreshMarginSeconds);
}

juce::String Session::toJson() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("id_token", id_token);
    object->setProperty ("access_token", access_token);
    object->setProperty ("refresh_token", refresh_token);
    object->setProperty ("token_type", token_type);
    object->setProperty ("expires_in", expires_in);
    object->setProperty ("issued_on", issued_on);

    // The var holds the object by reference count, so the unique_ptr must give it up to avoid a
    // second deletion.
    return juce::JSON::toString (juce::var (object.release()), false, 15);
}

juce::String usernameFromIdToken (const juce::String& idToken)
{
    const auto payload = jwtPayloadSegment (idToken);

    if (! payload.has_value())
        return {};

    try
    {
        return decodeJwtPayload (*payload).getProperty ("cognito:username", {}).toString();
    }
    catch (...)
    {
        return {};
    }
}

} // namespace oq
