// OqAssistantServer: the road of a prompt to the service, and the settings that go back
// to the host.

#include "assistant/OqAssistantServer.h"

#include "assistant/HostText.h"

#include <utility>

namespace oq
{

// Carries a prompt to the service and a round's settings back to the host. A conversation the
// service knows is posted to directly; a local one is first created there, under a busy token, and
// a continuation then posts the prompt. Creation replies check the account generation before they
// change the conversation. In the other direction, a changed or newly fetched head of the current
// conversation sends its settings to the host, unless a dataset run is on, which holds them until
// it ends.
bool OqAssistantServer::post (const juce::String& prompt)
{
    const auto conversation = currentConversation;

    // The answer of a prompt in flight, or a failed one still to be redone or dropped,
    // would take this prompt's place.
    if (conversation == nullptr || conversation->isGenerating() || conversation->getError().isNotEmpty())
        return false;

    send (conversation, prompt);
    return true;
}

void OqAssistantServer::redoLastPrompt (std::shared_ptr<ClientConversation> conversation)
{
    // A busy conversation has a creation under way; redoing its prompt now would ask for a second
    // one.
    if (conversation == nullptr || busySet.contains (conversation.get()))
        return;

    const auto lastRound = conversation->getLastRound (true);

    if (lastRound == nullptr)
        return;

    // The prompt is copied out before its round is dropped, and then takes the same road as a new
    // one, creation included if the conversation is still local.
    const auto prompt = lastRound->getPrompt();
    conversation->dropLastRound();
    send (conversation, prompt);
}

void OqAssistantServer::send (const std::shared_ptr<ClientConversation>& conversation, const juce::String& prompt)
{
    if (conversation->isLocal())
        createOnServerThenPost (conversation, prompt, makePostContinuation (conversation, prompt));
    else
        conversation->post (prompt, verbosity, orchestratorModelId, workerModelId, descriptionModelId);
}

// The values the user posted with, kept for after the creation.
std::function<void()> OqAssistantServer::makePostContinuation (const std::shared_ptr<ClientConversation>& conversation,
                                                               const juce::String& prompt)
{
    // The weak capture lets the conversation go while its creation is pending, in which case
    // nothing is posted. The other values are copies, so a model chosen in the meantime does not
    // affect this prompt.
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
    // The host's settings are captured before the prompt's round is added and before the request
    // is built, because postEmptyConversation reads them from the first pending round.
    conversation->captureHostSettingsIntoHead();
    conversation->addGeneratingRound (prompt);

    // A new conversation has no round ids and needs its system round made by the service. One from
    // copyConversation already has rounds there, so naming its last one as the head is enough.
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
    // Read before the request is sent; without a pending round the settings go out as a void
    // value.
    const auto settings = pending.empty() ? juce::var() : pending.front()->getSettings();
    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();
    const std::weak_ptr<ClientConversation> weakConversation = conversation;
    const auto generation = accountGeneration;

    api.createEmptyConversation (
        conversation->getName(), productId, parameterSchema, schemaHash, systemMessage, prompt, settings, newSoundGreeting,
        [weakServer, weakConversation, generation, continuation] (std::shared_ptr<Conversation> record,
                                                                  std::shared_ptr<Round> systemRecord)
        {
            auto server = weakServer.lock();

            // The null test must come first, as the generation check is a call on the server. That
            // check also frees the busy token of a reply it drops.
            if (server == nullptr || server->dropsReplyOfEarlierAccount (generation, weakConversation)
                || record == nullptr || systemRecord == nullptr)
                return;

            auto systemRound = ClientRound::fromServer (*server, systemRecord, std::nullopt);
            // Cached even if the conversation has gone by now, so a later getRound finds the round
            // without a fetch.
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
            // Runs last: the prompt must go to a conversation that has its service id, its system
            // round as head and no pending rounds left from before the creation.
            continuation();
        },
        [weakServer, weakConversation, generation] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            auto server = weakServer.lock();

            if (server == nullptr || server->dropsReplyOfEarlierAccount (generation, weakConversation))
                return;

            if (auto created = weakConversation.lock())
            {
                // The token has to go, or redoLastPrompt would refuse. The error then makes post
                // refuse new prompts until the failed one is dealt with.
                server->removeBusy (created.get());
                created->setError (message);
            }
        });
}

// Creates the conversation from a round the service already holds, so only the head's id and the
// name are sent. Its round ids stay as they are when the reply arrives.
void OqAssistantServer::postNonEmptyConversation (std::shared_ptr<ClientConversation> conversation,
                                                  const juce::String& headRoundId,
                                                  std::function<void()> continuation)
{
    addBusy (conversation.get());

    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();
    const std::weak_ptr<ClientConversation> weakConversation = conversation;
    const auto generation = accountGeneration;

    api.createConversationWithHead (
        headRoundId, conversation->getName(),
        [weakServer, weakConversation, generation, continuation] (std::shared_ptr<Conversation> record)
        {
            auto server = weakServer.lock();

            if (server == nullptr || server->dropsReplyOfEarlierAccount (generation, weakConversation))
                return;

            auto created = weakConversation.lock();

            if (created == nullptr || record == nullptr)
                return;

            server->removeBusy (created.get());
            created->id = record->id;
            created->name = record->name;
            // Takes away the round added for the waiting prompt, which the continuation posts
            // next.
            created->removeLastPendingRound();
            continuation();
        },
        [weakServer, weakConversation, generation] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            auto server = weakServer.lock();

            if (server == nullptr || server->dropsReplyOfEarlierAccount (generation, weakConversation))
                return;

            if (auto created = weakConversation.lock())
            {
                server->removeBusy (created.get());
                created->setError (message);
            }
        });
}

// A creation asked for by the account signed in before the last change belongs to that
// account: its reply only ends the conversation's busy token.
bool OqAssistantServer::dropsReplyOfEarlierAccount (int generation, const std::weak_ptr<ClientConversation>& conversation)
{
    // A creation sent under generation 3 whose reply arrives under 4 is dropped; with equal
    // numbers nothing is touched and the caller goes on.
    if (generation == accountGeneration)
        return false;

    if (auto created = conversation.lock())
        removeBusy (created.get());

    return true;
}

// Only the conversation on show drives the host; a head that moves in another one leaves the sound
// alone.
void OqAssistantServer::conversationHeadChanged (ClientConversation* conversation)
{
    if (conversation != nullptr && conversation == currentConversation.get())
        applyHeadSettings (*conversation, false);
}

// A head that is missing or has no settings leaves the host as it is. The fallback to the defaults
// applies only to settings that are present but not an object.
void OqAssistantServer::applyHeadSettings (ClientConversation& conversation, bool isReset)
{
    const auto head = conversation.getHeadRound();

    if (head != nullptr && head->hasSettings())
        sendSettings (head->getSettings(), isReset);
}

// Completes applyHeadSettings for a head that was still loading when it was selected. The id is
// compared with the head of the moment, so a round that arrives after the user moved on changes
// nothing.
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

    // Later settings replace earlier ones, so only the last are applied at the end. A value that
    // is not an object is not stored and so cannot overwrite the snapshot taken at the start.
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
    // The object test comes first, so a refused value never raises the flag. The exchange tests
    // and raises it in one step, which stops a call made from within applySettings.
    if (! isJsonObject (settings) || applyingSettings.exchange (true))
        return;

    host.applySettings (settings, isReset);
    applyingSettings = false;
}

void OqAssistantServer::beginDatasetGeneration()
{
    // A second begin would replace the user's settings with whatever preset the run has loaded.
    if (generatingDataset)
        return;

    // The snapshot is what the host returns to at the end, unless sendSettings puts newer settings
    // in its place during the run.
    settingsAfterGeneration = host.getCurrentSettings();
    settingsAfterGenerationReset = false;
    generatingDataset = true;
}

void OqAssistantServer::endDatasetGeneration()
{
    if (! generatingDataset)
        return;

    const auto settings = std::exchange (settingsAfterGeneration, {});
    // Goes straight to applyToHost, because sendSettings would only store the settings again while
    // the run's flag is still up.
    applyToHost (settings, settingsAfterGenerationReset);
    generatingDataset = false;
}

} // namespace oq
