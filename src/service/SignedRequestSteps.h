#pragma once

#include "common/JsonParse.h"
#include "service/ApiTransport.h"
#include "service/TransportTexts.h"

#include <juce_events/juce_events.h>

namespace oq::signedrequest
{

/*  The steps of one signed service request, written against what the transport needs
    of a sign-in: onceAuthenticated, reauthenticate and invalidateSession with the
    signatures of Auth. sendApiRequest runs them with Auth.

    The request travels by value from step to step. Its body is already text, so no
    juce::var crosses a thread; its scheduler and sign-in are held weakly.
*/

inline const juce::String shuttingDownMessage ("the library is shutting down");
inline const juce::String rejectedSignInMessage ("the server rejected the sign-in (HTTP 401)");
inline const juce::String renewalFailedPrefix ("the sign-in could not be renewed: ");

/** One request between its steps. Message thread, except inside the reply step. */
template <typename SignIn>
struct PendingRequest
{
    std::weak_ptr<RequestScheduler> scheduler;
    std::weak_ptr<SignIn> signIn;
    bool hasSignIn = false;
    juce::URL base;
    juce::String path;
    juce::String method;
    juce::String bodyText;
    ApiResponseCallback onResponse;
    ApiFailureCallback onError;
    bool alreadyRetried = false;
};

/** Any thread. */
inline void postToMessageThread (std::function<void()> call)
{
    // Fails only when no message manager exists or it is quitting; the outcome is
    // then dropped, as the transport promises.
    juce::MessageManager::callAsync (std::move (call));
}

template <typename SignIn>
void attempt (const std::shared_ptr<SignIn>& signIn, PendingRequest<SignIn> request);

/** Message thread, after a 401 to the retry. */
template <typename SignIn>
void reject (const PendingRequest<SignIn>& request)
{
    if (auto signIn = request.signIn.lock())
        signIn->invalidateSession (rejectedSignInReason (request.path, juce::Time::getCurrentTime()));

    request.onError (rejectedSignInMessage);
}

/** Message thread, after a first 401: one forced renewal, then the same request again. */
template <typename SignIn>
void renewAndRetry (PendingRequest<SignIn> request)
{
    const auto signIn = request.signIn.lock();

    if (signIn == nullptr)
    {
        request.onError (shuttingDownMessage);
        return;
    }

    auto onError = request.onError;

    signIn->reauthenticate (
        [request = std::move (request)]() mutable
        {
            const auto renewedSignIn = request.signIn.lock();

            if (renewedSignIn == nullptr || request.scheduler.expired())
            {
                request.onError (shuttingDownMessage);
                return;
            }

            request.alreadyRetried = true;
            attempt (renewedSignIn, std::move (request));
        },
        [onError = std::move (onError)] (const juce::String& reason) { onError (renewalFailedPrefix + reason); });
}

/** Worker thread: hands the reply to the message thread as a value, a 401 step or the
    not-JSON text. */
template <typename SignIn>
void judgeReply (PendingRequest<SignIn>& request, int status, const juce::String& replyText)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (status == 401 && request.hasSignIn)
    {
        if (request.alreadyRetried)
            postToMessageThread ([request = std::move (request)] { reject (request); });
        else
            postToMessageThread ([request = std::move (request)]() mutable { renewAndRetry (std::move (request)); });

        return;
    }

    juce::var reply;

    if (parseJson (replyText, reply).wasOk())
    {
        postToMessageThread ([onResponse = std::move (request.onResponse), status, reply = std::move (reply)]
                             { onResponse (status, reply); });
    }
    else
    {
        const auto message = jsonNestsTooDeep (replyText) ? tooDeepMessage (status) : notJsonMessage (status, replyText);
        postToMessageThread ([onError = std::move (request.onError), message] { onError (message); });
    }
}

/** Message thread, once the header line is known ("" for an unsigned request). */
template <typename SignIn>
void sendWithHeader (PendingRequest<SignIn> request, const juce::String& header)
{
    const auto scheduler = request.scheduler.lock();

    if (scheduler == nullptr)
    {
        request.onError (shuttingDownMessage);
        return;
    }

    const auto base = request.base;
    const auto path = request.path;
    const auto method = request.method;
    const auto bodyText = request.bodyText;
    auto onError = request.onError;

    sendRequest (scheduler, base, path, method, header + "Content-Type: application/json\r\n", bodyText,
                 [request = std::move (request)] (int status, const juce::String& replyText) mutable
                 { judgeReply (request, status, replyText); },
                 [onError = std::move (onError)] (const juce::String& message)
                 { postToMessageThread ([onError, message] { onError (message); }); });
}

/** Message thread. With a sign-in the header comes one message-loop turn later at the
    earliest; without one the request is queued at once. */
template <typename SignIn>
void attempt (const std::shared_ptr<SignIn>& signIn, PendingRequest<SignIn> request)
{
    if (signIn == nullptr)
    {
        sendWithHeader (std::move (request), {});
        return;
    }

    auto onError = request.onError;

    signIn->onceAuthenticated ([request = std::move (request)] (const juce::String& header)
                               { sendWithHeader (request, header); },
                               [onError = std::move (onError)] (const juce::String& reason) { onError (reason); });
}

/** One signed attempt for any sign-in type; alreadyRetried is true only for the retry
    after a first 401, whose own 401 ends the session. Message thread. */
template <typename SignIn>
void sendAttempt (const std::shared_ptr<RequestScheduler>& scheduler,
                  const std::shared_ptr<SignIn>& signIn,
                  const juce::URL& base,
                  const juce::String& path,
                  const juce::String& method,
                  const juce::var& body,
                  ApiResponseCallback onResponse,
                  ApiFailureCallback onError,
                  bool alreadyRetried)
{
    PendingRequest<SignIn> request;
    request.scheduler = scheduler;
    request.signIn = signIn;
    request.hasSignIn = signIn != nullptr;
    request.base = base;
    request.path = path;
    request.method = method;
    request.bodyText = requestBodyText (body);
    request.onResponse = std::move (onResponse);
    request.onError = std::move (onError);
    request.alreadyRetried = alreadyRetried;

    attempt (signIn, std::move (request));
}

} // namespace oq::signedrequest
