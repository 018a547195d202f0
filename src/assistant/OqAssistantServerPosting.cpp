// OqAssistantServer: the road of a prompt to the service, and the settings that go back
// to the host.

#include "assistant/OqAssistantServer.h"

#include "assistant/HostText.h"

#include <utility>

namespace oq
{

void OqAssistantServer::post (const juce::String& prompt)
{
    const auto conversation = currentConversation;

    if (conversation == nullptr)
        return;

    if (conversation->isLocal())
        createOnServerThenPost (conversation, prompt, makePostContinuation (conversation, prompt));
    else
        conversation->post (prompt, verbosity, orchestratorModelId, workerModelId, descriptionModelId);
}

void OqAssistantServer::redoLastPrompt (std::shared_ptr<ClientConversation> conversation)
{
    if (conversation == nullptr)
        return;

    const auto lastRound = conversation->getLastRound (true);

    if (lastRound == nullptr)
        return;

    const auto prompt = lastRound->getPrompt();
    conversation->dropLastRound();

    if (conversation->isLocal())
        createOnServerThenPost (conversation, prompt, makePostContinuation (conversation, prompt));
    else
        conversation->post (prompt, verbosity, orchestratorModelId, workerModelId, descriptionModelId);
}

// The values the user posted with, kept for after the creation.
std::function<void()> OqAssistantServer::makePostContinuation (const std::shared_ptr<ClientConversation>& conversation,
                                                               const juce::String& prompt)
{
    return [weakConversation = std::weak_ptr<ClientConversation> (conversation),
            prompt,
            level = verbosity,
            orchestrator = orchestratorModelId,
            worker = workerModelId,
            description = descriptionModelId]
    {
        if (auto created = weakConversation.lock())
            created->post (prompt, level, orchestrator, worker, description);
    };
}

void OqAssistantServer::createOnServerThenPost (std::shared_ptr<ClientConversation> conversation,
                                                const juce::String& prompt,
                                                std::function<void()> continuation)
{
    // A creation already in flight would be answered twice and post the prompt twice.
    if (busySet.contains (conversation.get()))
        return;

    conversation->captureHostSettingsIntoHead();
    conversation->addGeneratingRound (prompt);

    if (conversation->getRoundIds().empty())
        postEmptyConversation (std::move (conversation), prompt, std::move (continuation));
    else
        postNonEmptyConversation (conversation, conversation->getLastRoundId (false), std::move (continuation));
}

void OqAssistantServer::postEmptyConversation (std::shared_ptr<ClientConversation> conversation,
                                               const juce::String& prompt,
                                               std::function<void()> continuation)
{
    addBusy (conversation.get());

    const auto& pending = conversation->getPendingRounds();
    const auto settings = pending.empty() ? juce::var() : pending.front()->getSettings();
    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();
    const std::weak_ptr<ClientConversation> weakConversation = conversation;

    api.createEmptyConversation (
        conversation->getName(), productId, parameterSchema, schemaHash, systemMessage, prompt, settings, newSoundGreeting,
        [weakServer, weakConversation, continuation] (std::shared_ptr<Conversation> record, std::shared_ptr<Round> systemRecord)
        {
            auto server = weakServer.lock();

            if (server == nullptr || record == nullptr || systemRecord == nullptr)
                return;

            auto systemRound = ClientRound::fromServer (*server, systemRecord, std::nullopt);
            server->cacheRound (systemRound);

            auto created = weakConversation.lock();

            if (created == nullptr)
                return;

            server->removeBusy (created.get());
            created->id = record->id;
            created->name = record->name;
            created->intent = ClientConversation::parseIntent (record->intent);
            created->roundIds = { systemRound->getId() };
            created->clearPendingRounds();
            created->setHeadRoundId (systemRound->getId());
            continuation();
        },
        [weakServer, weakConversation] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            auto server = weakServer.lock();
            auto created = weakConversation.lock();

            if (server == nullptr || created == nullptr)
                return;

            created->setError (message);
            server->removeBusy (created.get());
        });
}

void OqAssistantServer::postNonEmptyConversation (std::shared_ptr<ClientConversation> conversation,
                                                  const juce::String& headRoundId,
                                                  std::function<void()> continuation)
{
    addBusy (conversation.get());

    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();
    const std::weak_ptr<ClientConversation> weakConversation = conversation;

    api.createConversationWithHead (
        headRoundId, conversation->getName(),
        [weakServer, weakConversation, continuation] (std::shared_ptr<Conversation> record)
        {
            auto server = weakServer.lock();
            auto created = weakConversation.lock();

            if (server == nullptr || created == nullptr || record == nullptr)
                return;

            server->removeBusy (created.get());
            created->id = record->id;
            created->name = record->name;
            created->removeLastPendingRound();
            continuation();
        },
        [weakServer, weakConversation] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            auto server = weakServer.lock();
            auto created = weakConversation.lock();

            if (server == nullptr || created == nullptr)
                return;

            server->removeBusy (created.get());
            created->setError (message);
        });
}

void OqAssistantServer::conversationHeadChanged (ClientConversation* conversation)
{
    if (conversation != nullptr && conversation == currentConversation.get())
        applyHeadSettings (*conversation, false);
}

void OqAssistantServer::applyHeadSettings (ClientConversation& conversation, bool isReset)
{
    const auto head = conversation.getHeadRound();

    if (head != nullptr && head->hasSettings())
        sendSettings (head->getSettings(), isReset);
}

void OqAssistantServer::roundFetched (const juce::String& roundId)
{
    if (currentConversation == nullptr || roundId != currentConversation->getHeadRoundId())
        return;

    const auto round = currentConversation->getRound (roundId);

    if (round != nullptr && round->hasSettings())
        sendSettings (round->getSettings(), false);
}

// A round's settings when they are an object, else the defaults. While a dataset run
// loads presets they wait for its end, so that no example records them.
void OqAssistantServer::sendSettings (const juce::var& settings, bool isReset)
{
    const auto& toSend = isJsonObject (settings) ? settings : defaultSettings;

    if (generatingDataset && isJsonObject (toSend))
    {
        settingsAfterGeneration = toSend;
        settingsAfterGenerationReset = isReset;
        return;
    }

    applyToHost (toSend, isReset);
}

// Nothing that is not an object goes to the plug-in, and a call while one is running is
// skipped; the notices it causes are not the user's.
void OqAssistantServer::applyToHost (const juce::var& settings, bool isReset)
{
    if (! isJsonObject (settings) || applyingSettings.exchange (true))
        return;

    host.applySettings (settings, isReset);
    applyingSettings = false;
}

void OqAssistantServer::beginDatasetGeneration()
{
    if (generatingDataset)
        return;

    settingsAfterGeneration = host.getCurrentSettings();
    settingsAfterGenerationReset = false;
    generatingDataset = true;
}

void OqAssistantServer::endDatasetGeneration()
{
    if (! generatingDataset)
        return;

    const auto settings = std::exchange (settingsAfterGeneration, {});
    applyToHost (settings, settingsAfterGenerationReset);
    generatingDataset = false;
}

} // namespace oq
