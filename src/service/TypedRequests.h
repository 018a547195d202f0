#pragma once

#include "service/ApiTransport.h"
#include "service/ErrorCallback.h"

#include <functional>
#include <memory>
#include <optional>

namespace oq
{

class Auth;

/*  Typed service requests: each method expects exactly one status (GET and PATCH 200,
    POST 201, other 2xx included among the failures), builds its record from the reply
    only then, and reports every failure in one shape.

    A record type T has a static fromVar (const juce::var& reply) returning a
    std::shared_ptr<T>, which may throw for a reply of the wrong shape. Exactly one of
    onSuccess and onError is called later on the message thread, even when the object
    that started the request is gone: callers capture weak references. Neither is
    called for a request still queued when its scheduler shut down, when no message
    manager exists, or when Auth never gives the bearer header.
*/

/** The message for a reply of the expected status from which no record could be built. */
inline const juce::String malformedReplyMessage ("Could not decode object. Payload malformed or incomplete");

/** The first non-empty text of the reply's "errorMessage", "message" and "error", else
    "HTTP <status> with no details from the server". Any thread. */
juce::String apiErrorMessage (int status, const juce::var& reply);

/** The reply's "errorCode" converted to int, when the reply is an object that has one.
    Any thread. */
std::optional<int> apiErrorCode (const juce::var& reply);

namespace typedrequest
{
    template <typename T>
    void send (const std::shared_ptr<RequestScheduler>& scheduler,
               std::shared_ptr<Auth> auth,
               const juce::URL& base,
               const juce::String& path,
               const juce::String& method,
               const juce::var& body,
               int expectedStatus,
               std::function<void (std::shared_ptr<T>)> onSuccess,
               ErrorCallback onError)
    {
        auto onTransportFailure = [onError] (const juce::String& message) { onError (std::nullopt, std::nullopt, message); };

        sendApiRequest (scheduler, std::move (auth), base, path, method, body,
                        [expectedStatus, onSuccess = std::move (onSuccess), onError = std::move (onError)] (
                            int status, const juce::var& reply)
                        {
                            if (status != expectedStatus)
                            {
                                onError (status, apiErrorCode (reply), apiErrorMessage (status, reply));
                                return;
                            }

                            std::shared_ptr<T> record;

                            // Only the parse is guarded: what onSuccess throws is its own.
                            try
                            {
                                record = T::fromVar (reply);
                            }
                            catch (...)
                            {
                                onError (expectedStatus, std::nullopt, malformedReplyMessage);
                                return;
                            }

                            onSuccess (std::move (record));
                        },
                        std::move (onTransportFailure));
    }
} // namespace typedrequest

/** A GET expecting 200. Message thread. */
template <typename T>
void sendGetRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                     std::shared_ptr<Auth> auth,
                     const juce::URL& base,
                     const juce::String& path,
                     std::function<void (std::shared_ptr<T>)> onSuccess,
                     ErrorCallback onError)
{
    typedrequest::send<T> (scheduler, std::move (auth), base, path, "GET", {}, 200,
                           std::move (onSuccess), std::move (onError));
}

/** A POST of body expecting 201. Message thread. */
template <typename T>
void sendPostRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                      std::shared_ptr<Auth> auth,
                      const juce::URL& base,
                      const juce::String& path,
                      const juce::var& body,
                      std::function<void (std::shared_ptr<T>)> onSuccess,
                      ErrorCallback onError)
{
    typedrequest::send<T> (scheduler, std::move (auth), base, path, "POST", body, 201,
                           std::move (onSuccess), std::move (onError));
}

/** A PATCH of body expecting 200. Message thread. */
template <typename T>
void sendPatchRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                       std::shared_ptr<Auth> auth,
                       const juce::URL& base,
                       const juce::String& path,
                       const juce::var& body,
                       std::function<void (std::shared_ptr<T>)> onSuccess,
                       ErrorCallback onError)
{
    typedrequest::send<T> (scheduler, std::move (auth), base, path, "PATCH", body, 200,
                           std::move (onSuccess), std::move (onError));
}

} // namespace oq
