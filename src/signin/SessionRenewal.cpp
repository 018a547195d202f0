/*
 * Trades a refresh token for a new session in one blocking form POST. Each outcome becomes a
 * result: a session, or a reason with a flag that tells a final refusal from a failure that may
 * pass. Network errors and unreadable answers leave the flag false.
 */
#include "signin/SessionRenewal.h"

#include "common/JsonParse.h"
#include "platform/ReplyBody.h"
#include "signin/FormEncoding.h"
#include "signin/TokenEndpoint.h"

namespace oq
{
namespace
{
    // Status and error must both match: a 400 with "invalid_request" or a 503 with any error is
    // not fatal.
    bool isFatalRefusal (int status, const juce::String& error)
    {
        return (status == 400 || status == 401)
            && (error == "invalid_grant" || error == "invalid_client" || error == "unauthorized_client");
    }
} // namespace

RenewalResult renewSession (RequestScheduler::RequestContext& context,
                            const juce::URL& signInUrl,
                            const juce::String& clientId,
                            const juce::String& refreshToken)
{
    const auto form = encodeForm ({ { "grant_type", "refresh_token" },
                                    { "refresh_token", refreshToken },
                                    { "client_id", clientId } });

    const auto url = signInUrl.getChildURL (tokenEndpointPath).withPOSTData (form);
    // No redirect is followed, so the refresh token is not posted on to another address; a 3xx
    // answer is reported as a failure below.
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                             .withHttpRequestCmd ("POST")
                             .withExtraHeaders (formContentTypeHeader)
                             .withConnectionTimeoutMs (tokenRequestTimeoutMs)
                             .withNumRedirectsToFollow (0);

    auto* stream = context.openStream (url, options);

    // Opening can take long, so cancellation is asked for again afterwards; it gives the same
    // non-fatal result as a failed connection.
    if (stream == nullptr || context.shouldCancel())
        return { nullptr, "could not reach " + url.getDomain() + " to renew the sign-in", false };

    const auto status = stream->getStatusCode();
    // The body is read before the status is judged, because a refusal carries its error code
    // there.
    const auto answer = parseJsonOrVoid (platform::readReplyBody (*stream).text);

    if (status != 200)
    {
        const auto error = answer.getProperty ("error", {}).toString();
        return { nullptr,
                 "the login server answered " + juce::String (status) + (error.isNotEmpty() ? " " + error : juce::String()),
                 isFatalRefusal (status, error) };
    }

    // This points into answer rather than at a copy, so a property set on it below is seen by
    // Session::fromJson.
    auto* object = answer.getDynamicObject();

    if (object == nullptr)
        return { nullptr, "the login server returned a malformed response", false };

    // A service that rotates refresh tokens invalidates the one sent (RFC 6749, section 6).
    const auto issued = object->getProperty ("refresh_token");

    // An absent, null or empty token is filled in with the one sent; fromJson would otherwise
    // refuse the answer as incomplete.
    if (! (issued.isString() && issued.toString().isNotEmpty()))
        object->setProperty ("refresh_token", refreshToken);

    juce::String whyNot;

    if (auto session = Session::fromJson (answer, whyNot))
        return { std::move (session), {}, false };

    return { nullptr, "the login server returned a session that could not be read (" + whyNot + ")", false };
}

} // namespace oq
