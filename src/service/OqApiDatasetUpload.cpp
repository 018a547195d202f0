#include "service/OqApi.h"

#include "service/RequestPaths.h"
#include "service/ServiceOperations.h"
#include "service/TransportTexts.h"
#include "service/TypedRequests.h"

#include <juce_events/juce_events.h>

namespace oq
{

namespace
{
    // Without a message manager the outcome is dropped, as the transport promises.
    void post (std::function<void()> call) { juce::MessageManager::callAsync (std::move (call)); }

    juce::MemoryBlock contentBytes (const juce::var& content)
    {
        juce::MemoryOutputStream stream (256);
        juce::JSON::writeToStream (stream, content, false, 15);
        return stream.getMemoryBlock();
    }

    /** The PUT of the content; runs on a worker and touches only what it owns. */
    RequestScheduler::WorkItem makeContentUpload (juce::String uploadUrl,
                                                  juce::MemoryBlock bytes,
                                                  std::function<void (std::shared_ptr<Dataset>)> onSuccess,
                                                  std::shared_ptr<Dataset> dataset,
                                                  ErrorCallback onError)
    {
        return [uploadUrl, bytes, onSuccess, dataset, onError] (RequestScheduler::RequestContext& context)
        {
            const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                     .withHttpRequestCmd ("PUT");

            // Not parsed and rebuilt: a signed address must reach the service as it was given.
            const auto url = juce::URL::createWithoutParsing (uploadUrl).withPOSTData (bytes);

            auto* stream = context.openStream (url, options);

            if (stream == nullptr || context.shouldCancel())
            {
                const auto redirect = context.redirectFailure();
                const auto message = redirect != platform::HttpStream::RedirectFailure::none && ! context.shouldCancel()
                                         ? "Upload failed: " + redirectFailureReason (redirect)
                                         : juce::String ("Server returned malformed HTTP response");
                post ([onError, message] { onError (std::nullopt, std::nullopt, message); });
                return;
            }

            const auto status = stream->getStatusCode();

            if (status == 200)
                post ([onSuccess, dataset] { onSuccess (dataset); });
            else
                post ([onError, status] { onError (status, std::nullopt, "Upload failed, HTTP status code " + juce::String (status)); });
        };
    }
} // namespace

void OqApi::uploadDataset (const juce::String& productId,
                           const juce::String& name,
                           const juce::String& description,
                           const juce::var& schema,
                           const juce::String& schemaHash,
                           const juce::var& content,
                           std::function<void (std::shared_ptr<Dataset>)> onSuccess,
                           ErrorCallback onError)
{
    auto* body = new juce::DynamicObject();
    const juce::var bodyValue (body);
    body->setProperty ("name", name);
    body->setProperty ("description", description);
    body->setProperty ("schema", schema);
    body->setProperty ("schemaHash", schemaHash);

    const auto endpoints = endpointsOf (*this);

    auto onRecord = [weakApi = weak_from_this(),
                     weakScheduler = std::weak_ptr<RequestScheduler> (scheduler),
                     content,
                     onSuccess,
                     onError] (std::shared_ptr<Dataset> dataset)
    {
        const auto api = weakApi.lock();
        const auto requestScheduler = api != nullptr ? weakScheduler.lock() : nullptr;

        if (requestScheduler == nullptr)
            return;

        if (dataset->url.isEmpty())
        {
            onError (std::nullopt, std::nullopt, "server did not provide upload URL");
            return;
        }

        if (! requestScheduler->schedule (makeContentUpload (dataset->url, contentBytes (content), onSuccess, dataset, onError)))
            onError (std::nullopt, std::nullopt, "Upload cancelled");
    };

    sendPostRequest<Dataset> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                              "products/" + pathSegment (productId) + "/datasets", bodyValue,
                              std::move (onRecord), std::move (onError));
}

} // namespace oq
