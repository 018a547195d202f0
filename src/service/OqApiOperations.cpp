/*
 * Joins the public operations of OqApi to the free functions in serviceops. Each method bundles
 * what a request needs with endpointsOf, among it the scheduler, the Auth and the assistant
 * address, and moves both callbacks on, so it must not use them after that call. No argument is
 * checked, encoded or replaced by a default at this layer.
 */
#include "service/OqApi.h"

#include "service/ServiceOperations.h"

namespace oq
{

void OqApi::listModels (const juce::String& productId, ModelsCallback onSuccess, ErrorCallback onError)
{
    // The serviceops qualifier is needed: a plain listModels would find this member first, whose
    // three parameters do not fit the four arguments.
    serviceops::listModels (endpointsOf (*this), productId, std::move (onSuccess), std::move (onError));
}

void OqApi::getMe (std::function<void (std::shared_ptr<User>)> onSuccess, ErrorCallback onError)
{
    serviceops::getMe (endpointsOf (*this), std::move (onSuccess), std::move (onError));
}

void OqApi::createEmptyConversation (const juce::String& name,
                                     const juce::String& productId,
                                     const juce::var& schema,
                                     const juce::String& schemaHash,
                                     const juce::String& systemMessage,
                                     const juce::String& prompt,
                                     const juce::var& settings,
                                     const juce::String& welcomeMessage,
                                     std::function<void (std::shared_ptr<Conversation>, std::shared_ptr<Round>)> onSuccess,
                                     ErrorCallback onError)
{
    // name goes before productId here, while uploadDataset takes them the other way round; both
    // are juce::String, so swapped arguments still compile.
    serviceops::createEmptyConversation (endpointsOf (*this), name, productId, schema, schemaHash, systemMessage,
                                         prompt, settings, welcomeMessage, std::move (onSuccess), std::move (onError));
}

void OqApi::createConversationWithHead (const juce::String& headRoundId,
                                        const juce::String& name,
                                        std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                                        ErrorCallback onError)
{
    serviceops::createConversationWithHead (endpointsOf (*this), headRoundId, name, std::move (onSuccess), std::move (onError));
}

void OqApi::getConversation (const juce::String& conversationId,
                             std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                             ErrorCallback onError)
{
    serviceops::getConversation (endpointsOf (*this), conversationId, std::move (onSuccess), std::move (onError));
}

void OqApi::listConversations (const juce::String& productId,
                               const juce::String& digest,
                               const juce::String& link,
                               int count,
                               ConversationsCallback onSuccess,
                               ErrorCallback onError)
{
    // productId, digest and link go on unencoded. Encoding is not repeatable: a space becomes %20
    // the first time and %2520 the second, so it must happen once, where the path is built.
    serviceops::listConversations (endpointsOf (*this), productId, digest, link, count,
                                   std::move (onSuccess), std::move (onError));
}

void OqApi::getRound (const juce::String& roundId,
                      std::function<void (std::shared_ptr<Round>)> onSuccess,
                      ErrorCallback onError)
{
    serviceops::getRound (endpointsOf (*this), roundId, std::move (onSuccess), std::move (onError));
}

void OqApi::requestDescription (const juce::String& roundId,
                                AssistantServer::Verbosity verbosity,
                                const std::optional<int>& descriptionModelId,
                                std::function<void (std::shared_ptr<Round>)> onSuccess,
                                ErrorCallback onError)
{
    // A nullopt descriptionModelId is passed on as it is, which keeps "no model given" apart from
    // every real id, 0 included.
    serviceops::requestDescription (endpointsOf (*this), roundId, verbosity, descriptionModelId,
                                    std::move (onSuccess), std::move (onError));
}

} // namespace oq
