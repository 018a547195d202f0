#pragma once

#include "service/ErrorCallback.h"
#include "service/ModelCache.h"
#include "service/RAIIJuceGUI.h"
#include "service/RequestScheduler.h"
#include "service/ServiceRecords.h"
#include "signin/Auth.h"

#include <liboq.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oq
{

class ClientRound;

/** The web-service client behind the host's handle. Made only through CreateApi; it
    keeps itself alive through keepAlive until ReleaseApi, and every assistant server
    made from it holds a further reference. Message thread.
*/
class OqApi : public std::enable_shared_from_this<OqApi>
{
public:
    /** The five configuration strings in ApiConfig order. */
    struct Settings
    {
        juce::String assistantApiUrl, accountApiUrl, signInUrl, clientId, environment;
    };

    explicit OqApi (const Settings& settings);

    /** Stops the scheduler first (at most 10000 ms), then releases the members in
        reverse order; the GUI share goes last. */
    ~OqApi();

    /** Never null while the object lives. */
    Auth* getAuth() const { return auth.get(); }

    //==============================================================================
    /*  The operations of the assistant and account services. Each is called on the
        message thread and returns at once; exactly one of its two callbacks runs later
        on the message thread, also when the caller is gone by then, so callers capture
        weak references. Neither runs for a request still queued when the scheduler shut
        down, or when no message manager exists to deliver the outcome.
    */

    using ModelsCallback = std::function<void (std::vector<std::shared_ptr<Model>> models,
                                               int orchestratorModelId,
                                               int workerModelId,
                                               int descriptionModelId)>;
    using ConversationsCallback = std::function<void (const std::vector<std::shared_ptr<Conversation>>& conversations,
                                                      const juce::String& nextLink)>;
    using Plan = std::optional<std::vector<std::shared_ptr<PlanEntry>>>;
    using RoundsCallback = std::function<void (const std::vector<std::shared_ptr<Round>>& rounds, const Plan& plan)>;

    /** The product's models and the default model ids; the models also go into
        modelCache while it exists. */
    void listModels (const juce::String& productId, ModelsCallback onSuccess, ErrorCallback onError);

    /** The signed-in user, from the account service. */
    void getMe (std::function<void (std::shared_ptr<User>)> onSuccess, ErrorCallback onError);

    /** Creates a conversation on the service; the reply holds it and its system round.
        An empty name is left out of the request. */
    void createEmptyConversation (const juce::String& name,
                                  const juce::String& productId,
                                  const juce::var& schema,
                                  const juce::String& schemaHash,
                                  const juce::String& systemMessage,
                                  const juce::String& prompt,
                                  const juce::var& settings,
                                  const juce::String& welcomeMessage,
                                  std::function<void (std::shared_ptr<Conversation>, std::shared_ptr<Round> systemRound)> onSuccess,
                                  ErrorCallback onError);

    /** Copies the conversation that leads up to headRoundId into a new one. */
    void createConversationWithHead (const juce::String& headRoundId,
                                     const juce::String& name,
                                     std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                                     ErrorCallback onError);

    void getConversation (const juce::String& conversationId,
                          std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                          ErrorCallback onError);

    /** One page of the product's conversations made with the schema of that digest;
        link is empty for the first page, and an empty next link means the last page. */
    void listConversations (const juce::String& productId,
                            const juce::String& digest,
                            const juce::String& link,
                            int count,
                            ConversationsCallback onSuccess,
                            ErrorCallback onError);

    /** Posts rounds below parentRoundId; the reply holds the service's new rounds and,
        when it sent one, the plan. */
    void postRounds (const juce::String& conversationId,
                     const juce::String& parentRoundId,
                     std::vector<std::shared_ptr<ClientRound>> rounds,
                     const std::optional<int>& orchestratorModelId,
                     const std::optional<int>& workerModelId,
                     RoundsCallback onSuccess,
                     ErrorCallback onError);

    void getRound (const juce::String& roundId,
                   std::function<void (std::shared_ptr<Round>)> onSuccess,
                   ErrorCallback onError);

    /** Asks the service to describe a round at a detail level; a level outside low to
        high is left out of the request. */
    void requestDescription (const juce::String& roundId,
                             AssistantServer::Verbosity verbosity,
                             const std::optional<int>& descriptionModelId,
                             std::function<void (std::shared_ptr<Round>)> onSuccess,
                             ErrorCallback onError);

    /** Creates a dataset record on the assistant service, then PUTs content (as
        multi-line JSON, written on the worker that sends it) to the upload address of
        that record, without the bearer token. onSuccess gets the record once both succeeded; onError the first
        failure. Neither is called when this object or its scheduler is gone before the
        PUT is queued, or when the PUT is dropped from the queue by a shutdown. */
    void uploadDataset (const juce::String& productId,
                        const juce::String& name,
                        const juce::String& description,
                        const juce::var& schema,
                        const juce::String& schemaHash,
                        const juce::var& content,
                        std::function<void (std::shared_ptr<Dataset>)> onSuccess,
                        ErrorCallback onError);

    //==============================================================================

    const std::shared_ptr<RAIIJuceGUI> guiGuard;
    const std::shared_ptr<RequestScheduler> scheduler;
    const juce::String accountApiUrl;
    const juce::String assistantApiUrl;
    const std::shared_ptr<Auth> auth;

    /** The models received so far; never null. */
    const std::shared_ptr<ModelCache> modelCache;

    /** The host's reference: set by CreateApi, cleared by ReleaseApi. */
    std::shared_ptr<OqApi> keepAlive;

private:
    JUCE_DECLARE_NON_COPYABLE (OqApi)
};

} // namespace oq
