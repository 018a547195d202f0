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

    /** Counts what is written to it and keeps none of it. */
    class ByteCounter final : public juce::OutputStream
    {
    public:
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return count; }

        bool write (const void*, size_t numBytes) override
        {
            count += (juce::int64) numBytes;
            return true;
        }

    private:
        juce::int64 count = 0;
    };

    // The JSON text of a dataset is as large as the dataset: it is counted first, so that
    // it is held once, in a block of its own size that never grows and is never copied.
    juce::MemoryBlock contentBytes (const juce::var& content)
    {
        ByteCounter counter;
        juce::JSON::writeToStream (counter, content, false, 15);

        juce::MemoryBlock bytes ((size_t) counter.getPosition());

        if (! bytes.isEmpty())
        {
            juce::MemoryOutputStream stream (bytes.getData(), bytes.getSize());
            juce::JSON::writeToStream (stream, content, false, 15);
        }

        return bytes;
    }

    /** The PUT of the content; runs on a worker and touches only what it owns. The
        content is written out here, off the message thread; its objects are only read. */
    RequestScheduler::WorkItem makeContentUpload (juce::String uploadUrl,
                                                  juce::var content,
                                                  std::function<void (std::shared_ptr<Dataset>)> onSuccess,
                                                  std::shared_ptr<Dataset> dataset,
                                                  ErrorCallback onError)
    {
        return [uploadUrl, content, onSuccess, dataset, onError] (RequestScheduler::RequestContext& context)
        {
            const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                     .withHttpRequestCmd ("PUT");

            // Not parsed and rebuilt: a signed address must reach the service as it was given.
            const auto url = juce::URL::createWithoutParsing (uploadUrl);

            auto* stream = context.openStream (url, options, contentBytes (content));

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

        if (! requestScheduler->schedule (makeContentUpload (dataset->url, content, onSuccess, dataset, onError)))
            onError (std::nullopt, std::nullopt, "Upload cancelled");
    };

    sendPostRequest<Dataset> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                              "products/" + pathSegment (productId) + "/datasets", bodyValue,
                              std::move (onRecord), std::move (onError));
}

} // namespace oq
