/*
 * Turns a service call into a job for the request scheduler and reports how it ended.
 * sendApiRequest passes the whole exchange on to the signed-request steps. sendRequest is the
 * plain HTTP layer: it builds the address on the calling thread, and its job opens the stream,
 * reads the reply and ends in one call of either onReply or onFailure. A job that the scheduler
 * refuses is reported from the calling side instead.
 */
#include "service/ApiTransport.h"

#include "platform/ReplyBody.h"

#include "service/SignedRequestSteps.h"
#include "signin/Auth.h"

namespace oq
{

void sendApiRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                     std::shared_ptr<Auth> auth,
                     const juce::URL& base,
                     const juce::String& path,
                     const juce::String& method,
                     const juce::var& body,
                     ApiResponseCallback onResponse,
                     ApiFailureCallback onError)
{
    signedrequest::sendAttempt (scheduler, auth, base, path, method, body,
                                std::move (onResponse), std::move (onError), false);
}

void sendRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                  const juce::URL& base,
                  const juce::String& path,
                  const juce::String& method,
                  const juce::String& headers,
                  const juce::String& bodyText,
                  ReplyTextCallback onReply,
                  ApiFailureCallback onFailure,
                  int connectionTimeoutMs)
{
    const auto basePath = base.getSubPath();
    // The path of base stays in front: "v1" and "items" give "v1/items", and an empty base path
    // adds no slash.
    const auto url = base.withNewSubPath (basePath.isEmpty() ? path : basePath + "/" + path)
                         .withPOSTData (bodyText);
    const auto host = base.getDomain();
    // A copy for the refusal below, because onFailure itself is moved into the job.
    auto refusal = onFailure;

    const auto queued = scheduler->schedule (
        [url, host, method, headers, connectionTimeoutMs, onReply = std::move (onReply), onFailure = std::move (onFailure)] (
            RequestScheduler::RequestContext& context)
        {
            // Monotonic, so a change of the wall clock cannot pick the wrong reason.
            const auto start = juce::Time::getMillisecondCounterHiRes();

            // Picks the reason at the moment of failure: a redirect failure goes first, otherwise
            // the cancel flag and the time spent against the time-out decide. It captures the
            // job's locals by reference, so it must not outlive the job.
            const auto fail = [&]
            {
                const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
                const auto redirect = context.redirectFailure();
                onFailure (couldNotReachMessage (host, redirect != platform::HttpStream::RedirectFailure::none
                                                           ? redirectFailureReason (redirect)
                                                           : connectionFailureReason (context.shouldCancel(), elapsedMs, connectionTimeoutMs)));
            };

            // inAddress leaves the URL's parameters in the address, so the body is bodyText alone.
            const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                     .withHttpRequestCmd (method)
                                     .withConnectionTimeoutMs (connectionTimeoutMs)
                                     .withExtraHeaders (headers);

            auto* stream = context.openStream (url, options);

            // A cancel can arrive while the stream opens, so the flag counts even when there is a
            // stream.
            if (stream == nullptr || context.shouldCancel())
            {
                fail();
                return;
            }

            const auto status = stream->getStatusCode();
            const auto reply = platform::readReplyBody (*stream);

            // Tested before the stream's error state, so that a reply over the limit gets its own
            // message and not a connection reason.
            if (reply.tooLarge)
            {
                onFailure (replyTooLargeMessage (host));
                return;
            }

            // A reply cut short by a closed connection or a cancel must not pass for a
            // complete one: an empty 200 would read as a valid empty reply.
            if (stream->isError() || context.shouldCancel())
            {
                fail();
                return;
            }

            // A complete 404 or 500 arrives here too; judging the status is left to the callback.
            onReply (status, reply.text);
        });

    if (! queued)
    {
        // callAsync returns false when the message cannot be posted. The failure is then given on
        // the calling thread, so the caller still hears of it.
        const auto message = couldNotReachMessage (host, "the plug-in is shutting down");

        if (! juce::MessageManager::callAsync ([refusal, message] { refusal (message); }))
            refusal (message);
    }
}

juce::String requestBodyText (const juce::var& body)
{
    // Written as JSON, a void value would be the text "null", so it is turned into an empty body
    // here.
    return body.isVoid() ? juce::String() : juce::JSON::toString (body, true, 15);
}

} // namespace oq
