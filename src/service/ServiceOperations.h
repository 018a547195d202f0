#pragma once

#include "service/OqApi.h"

#include <juce_core/juce_core.h>

namespace oq
{

/** What the service operations send through: the scheduler, the sign-in (null sends
    the request unsigned), the two base URLs and the cache that listModels fills,
    held weakly. */
struct ServiceEndpoints
{
    std::shared_ptr<RequestScheduler> scheduler;
    std::shared_ptr<Auth> auth;
    juce::URL assistantApiUrl;
    juce::URL accountApiUrl;
    std::weak_ptr<ModelCache> modelCache;
};

/*  One function per endpoint of the assistant and account services, behind the
    operations of OqApi: each builds its path (outside values percent-encoded) and its
    body, sends them through the typed layer and reads the reply's members into
    records. A record member that is not an object, and a list member that is not an
    array, make the reply malformed. Same contract as the OqApi operations: message
    thread, returns at once, exactly one callback later on the message thread.
*/
namespace serviceops
{
    void listModels (const ServiceEndpoints& endpoints,
                     const juce::String& productId,
                     OqApi::ModelsCallback onSuccess,
                     ErrorCallback onError);

    void getMe (const ServiceEndpoints& endpoints,
                std::function<void (std::shared_ptr<User>)> onSuccess,
                ErrorCallback onError);

    void createEmptyConversation (const ServiceEndpoints& endpoints,
                                  const juce::String& name,
                                  const juce::String& productId,
                                  const juce::var& schema,
                                  const juce::String& schemaHash,
                                  const juce::String& systemMessage,
                                  const juce::String& prompt,
                                  const juce::var& settings,
                                  const juce::String& welcomeMessage,
                                  std::function<void (std::shared_ptr<Conversation>, std::shared_ptr<Round>)> onSuccess,
                                  ErrorCallback onError);

    void createConversationWithHead (const ServiceEndpoints& endpoints,
                                     const juce::String& headRoundId,
                                     const juce::String& name,
                                     std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                                     ErrorCallback onError);

    void getConversation (const ServiceEndpoints& endpoints,
                          const juce::String& conversationId,
                          std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                          ErrorCallback onError);

    void listConversations (const ServiceEndpoints& endpoints,
                            const juce::String& productId,
                            const juce::String& digest,
                            const juce::String& link,
                            int count,
                            OqApi::ConversationsCallback onSuccess,
                            ErrorCallback onError);

    /** roundForms are the JSON forms of the rounds to post, in order. */
    void postRounds (const ServiceEndpoints& endpoints,
                     const juce::String& conversationId,
                     const juce::String& parentRoundId,
                     const juce::Array<juce::var>& roundForms,
                     const std::optional<int>& orchestratorModelId,
                     const std::optional<int>& workerModelId,
                     OqApi::RoundsCallback onSuccess,
                     ErrorCallback onError);

    void getRound (const ServiceEndpoints& endpoints,
                   const juce::String& roundId,
                   std::function<void (std::shared_ptr<Round>)> onSuccess,
                   ErrorCallback onError);

    void requestDescription (const ServiceEndpoints& endpoints,
                             const juce::String& roundId,
                             AssistantServer::Verbosity verbosity,
                             const std::optional<int>& descriptionModelId,
                             std::function<void (std::shared_ptr<Round>)> onSuccess,
                             ErrorCallback onError);
} // namespace serviceops

/** The endpoints of api, signed by its Auth. Message thread. */
ServiceEndpoints endpointsOf (const OqApi& api);

} // namespace oq
