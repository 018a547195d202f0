/*
 * Keeps a conversation as two lists, the ids of rounds the service has and the pending rounds that
 * exist only here, plus the id of the head round. Posting appends a placeholder and sends the
 * pending rounds; the reply adds service ids in their place, while a failure keeps them and sets
 * an error. Rounds of the service are looked up through the server, which also tracks which
 * conversations are busy. Changes of rounds, head or error are announced to listeners after the
 * state has changed.
 */
#include "assistant/ClientConversation.h"

#include "assistant/NameMerge.h"
#include "assistant/OqAssistantServer.h"
#include "service/OqApi.h"
#include "service/ServiceRecords.h"

#include <algorithm>
#include <iterator>

namespace oq
{
namespace
{
    // Lies far in the future, so a conversation made here compares as newer than one with an
    // ordinary service date. Only fromServer replaces it.
    const juce::Time localTime = juce::Time::fromISO8601 ("3000-01-01T00:00:00.000Z");
} // namespace

ClientConversation::ClientConversation (ConstructionKey, OqAssistantServer& s)
    : server (&s), modifiedAt (localTime)
{
}

ClientConversation::~ClientConversation()
{
    // Busy marks are keyed by address. One left behind could be taken for a later conversation
    // allocated at the same place. The server has to outlive its conversations for this call.
    server->forgetBusy (this);
}

std::shared_ptr<ClientConversation> ClientConversation::createLocal (OqAssistantServer& server,
                                                                     const juce::String& name,
                                                                     const juce::var& settings,
                                                                     const juce::String& greeting)
{
    auto conversation = std::make_shared<ClientConversation> (ConstructionKey(), server);
    conversation->name = name;
    // The opening system round carries the starting settings and is pending until the first post
    // sends it along with the prompt.
    conversation->pendingRounds.push_back (ClientRound::createLocal (server, ClientRound::Role::system, {}, settings, greeting));
    conversation->headRoundId = conversation->getLastRoundId (true);
    return conversation;
}

std::shared_ptr<ClientConversation> ClientConversation::createCopy (OqAssistantServer& server,
                                                                    const juce::String& name,
                                                                    Intent intent,
                                                                    std::vector<juce::String> roundIds)
{
    auto conversation = std::make_shared<ClientConversation> (ConstructionKey(), server);
    conversation->name = name;
    conversation->intent = intent;
    conversation->roundIds = std::move (roundIds);
    // Nothing is pending in a copy, so the head is the last id given, or empty when there are
    // none.
    conversation->headRoundId = conversation->getLastRoundId (true);
    return conversation;
}

std::shared_ptr<ClientConversation> ClientConversation::fromServer (OqAssistantServer& server,
                                                                    const std::shared_ptr<Conversation>& record)
{
    // Callers have to pass a record: the assertion is active in debug builds only, and the record
    // is read right after it.
    jassert (record != nullptr);
    auto conversation = std::make_shared<ClientConversation> (ConstructionKey(), server);
    conversation->id = record->id;
    conversation->name = record->name;
    conversation->intent = parseIntent (record->intent);
    conversation->roundIds = record->roundIds;
    conversation->modifiedAt = record->modifiedAt;
    conversation->headRoundId = conversation->getLastRoundId (true);
    return conversation;
}

// The match is exact and case-sensitive, so "Create" or an empty text gives unknown.
ClientConversation::Intent ClientConversation::parseIntent (const juce::String& text)
{
    if (text == "create")
        return Intent::create;

    if (text == "modify")
        return Intent::modify;

    return Intent::unknown;
}

juce::Time ClientConversation::localModificationTime()
{
    return localTime;
}

// With service rounds a and b and a pending p, this gives p when pending rounds count and b when
// they do not. It is empty when there is no round to name.
juce::String ClientConversation::getLastRoundId (bool includePending) const
{
    if (includePending && ! pendingRounds.empty())
        return pendingRounds.back()->getId();

    return roundIds.empty() ? juce::String() : roundIds.back();
}

std::shared_ptr<ClientRound> ClientConversation::findPendingRound (const juce::String& roundId) const
{
    for (const auto& round : pendingRounds)
        if (round->getId() == roundId)
            return round;

    return nullptr;
}

std::shared_ptr<ClientRound> ClientConversation::getRound (const juce::String& roundId) const
{
    if (roundId.isEmpty())
        return nullptr;

    // Pending rounds are searched first because the server is given a round to cache only once it
    // has been posted.
    if (auto pending = findPendingRound (roundId))
        return pending;

    return server->getRound (roundId, false);
}

std::shared_ptr<ClientRound> ClientConversation::getHeadRound() const
{
    return getRound (headRoundId);
}

std::shared_ptr<ClientRound> ClientConversation::getLastRound (bool includePending) const
{
    return getRound (getLastRoundId (includePending));
}

// The only pending rounds with the assistant role are placeholders of prompts. A failed post
// leaves its placeholder in the list, so this stays true until that round is removed, and post()
// does nothing until then.
bool ClientConversation::hasGeneratingRound() const
{
    return std::any_of (pendingRounds.begin(), pendingRounds.end(),
                        [] (const auto& round) { return round->getRole() == ClientRound::Role::assistant; });
}

bool ClientConversation::isGenerating() const
{
    return hasGeneratingRound() || server->isBusyWith (this);
}

void ClientConversation::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ClientConversation::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ClientConversation::setError (const juce::String& text)
{
    error = text;
    notifyErrorChanged();
}

void ClientConversation::setHeadRoundId (const juce::String& roundId)
{
    if (roundId != headRoundId)
        moveHead (roundId);
}

void ClientConversation::resetHeadToLastRound()
{
    const auto candidate = getLastRoundId (true);

    // With no rounds at all the candidate is empty and the head is left alone.
    if (candidate.isNotEmpty() && candidate != headRoundId)
        moveHead (candidate);
}

void ClientConversation::moveHead (const juce::String& roundId)
{
    // This has to come before the new id is stored, or the current settings would be written into
    // the round being moved to instead of the one being left.
    captureHostSettingsIntoHead();
    headRoundId = roundId;
    notifyHeadChanged();
}

// Only a pending head takes the plug-in's current settings. A round the service already has is
// left unchanged.
void ClientConversation::captureHostSettingsIntoHead()
{
    if (auto head = findPendingRound (headRoundId))
        head->setSettings (server->getHostSettings());
}

void ClientConversation::deactivate()
{
    captureHostSettingsIntoHead();
}

void ClientConversation::fetchRounds()
{
    for (const auto& roundId : roundIds)
        server->getRound (roundId, true);
}

void ClientConversation::addGeneratingRound (const juce::String& prompt)
{
    // The head does not move to the placeholder; it stays on the round the prompt starts from.
    pendingRounds.push_back (ClientRound::createLocal (*server, ClientRound::Role::assistant, prompt, {}, generatingDescription));
    notifyRoundsChanged();
}

void ClientConversation::removeLastPendingRound()
{
    if (pendingRounds.empty())
        return;

    pendingRounds.pop_back();
    notifyRoundsChanged();
}

void ClientConversation::removePendingRound (const std::shared_ptr<ClientRound>& round)
{
    if (round == nullptr)
        return;

    const auto found = std::find_if (pendingRounds.begin(), pendingRounds.end(),
                                     [&] (const auto& pending) { return pending->getId() == round->getId(); });

    if (found == pendingRounds.end())
        return;

    // Read before the erase, which invalidates the iterator.
    const auto wasHead = (*found)->getId() == headRoundId;
    pendingRounds.erase (found);

    // The removed round is already out of the list, so moving the head captures no settings into
    // it. Listeners to the rounds change then find the new head in place.
    if (wasHead)
        resetHeadToLastRound();

    notifyRoundsChanged();
}

void ClientConversation::clearPendingRounds()
{
    pendingRounds.clear();
    notifyRoundsChanged();
}

void ClientConversation::dropLastRound()
{
    error.clear();
    notifyErrorChanged();

    juce::String dropped;

    // A pending round goes first; only without one is the last service id taken off. That changes
    // this list alone, with no request to the service.
    if (! pendingRounds.empty())
    {
        dropped = pendingRounds.back()->getId();
        pendingRounds.pop_back();
    }
    else if (! roundIds.empty())
    {
        dropped = roundIds.back();
        roundIds.pop_back();
    }
    else
    {
        return;
    }

    if (dropped == headRoundId)
        resetHeadToLastRound();

    notifyRoundsChanged();
}

void ClientConversation::addUserModifications (const juce::StringArray& names)
{
    // Before the first post no separate round is needed: post() captures the changed settings into
    // the pending head.
    if (roundIds.empty())
        return;

    // Further changes join the pending head: "gain" and then "pan" give one round that names both.
    // Its settings are brought up to date when the head moves, on deactivation or by the next
    // post.
    if (auto head = findPendingRound (headRoundId))
    {
        appendMissingNames (userModifiedNames, names);
        head->setLocalDescription (userModificationsText());
        return;
    }

    // The head is not pending, so a new round begins and names from an earlier one must not carry
    // over.
    userModifiedNames.clear();
    appendMissingNames (userModifiedNames, names);

    auto round = ClientRound::createLocal (*server, ClientRound::Role::user, {}, server->getHostSettings(), userModificationsText());

    // The placeholder of a prompt in flight stays last: it is what a redo posts again.
    const auto before = hasGeneratingRound() ? std::prev (pendingRounds.end()) : pendingRounds.end();
    // With only a placeholder P pending, the new round U goes in front, giving U, P.
    pendingRounds.insert (before, round);
    notifyRoundsChanged();
    // The head moves only once the round is in the list, so that head listeners can look it up.
    setHeadRoundId (round->getId());
}

juce::String ClientConversation::userModificationsText() const
{
    return userModificationsHeading + userModifiedNames.joinIntoString ("\n");
}

void ClientConversation::post (const juce::String& prompt,
                               AssistantServer::Verbosity verbosity,
                               const std::optional<int>& orchestratorModelId,
                               const std::optional<int>& workerModelId,
                               const std::optional<int>& descriptionModelId)
{
    if (isGenerating())
        return;

    // Done before sending, so that a pending head goes out with the settings in effect now.
    captureHostSettingsIntoHead();
    addGeneratingRound (prompt);
    server->addBusy (this);

    // The callbacks hold no ownership, so a reply that arrives after the conversation is gone does
    // nothing. shared_from_this needs a shared_ptr owner, which the create functions provide.
    const std::weak_ptr<ClientConversation> weakConversation = shared_from_this();

    // The anchor is the last service round, not a pending one: with service rounds a and b and
    // pending U, P, the last two are posted after b.
    server->getApi().postRounds (
        id, getLastRoundId (false), pendingRounds, orchestratorModelId, workerModelId,
        [weakConversation, verbosity, descriptionModelId] (const std::vector<std::shared_ptr<Round>>& rounds,
                                                           const ClientRound::Plan& plan)
        {
            if (auto conversation = weakConversation.lock())
                conversation->roundsPosted (rounds, plan, verbosity, descriptionModelId);
        },
        [weakConversation] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            if (auto conversation = weakConversation.lock())
            {
                // Busy ends before the error is announced, so error listeners can already see that
                // the request is over. The pending rounds stay for another try.
                conversation->server->removeBusy (conversation.get());
                conversation->setError (message);
            }
        });
}

void ClientConversation::roundsPosted (const std::vector<std::shared_ptr<Round>>& rounds,
                                       const ClientRound::Plan& plan,
                                       AssistantServer::Verbosity verbosity,
                                       const std::optional<int>& descriptionModelId)
{
    for (const auto& record : rounds)
    {
        if (record == nullptr)
            continue;

        auto round = ClientRound::fromServer (*server, record, plan);
        // Cached before its id is used, because getRound() asks the server for a round that is not
        // pending.
        server->cacheRound (round);
        roundIds.push_back (round->getId());

        if (round->getRole() == ClientRound::Role::assistant)
        {
            round->updateModelNames (*record);

            if (round->getDescription().isEmpty())
                round->generateDescription (verbosity, descriptionModelId);

            // Runs while the old pending rounds still exist, so a pending head receives the
            // current settings before it goes. With several assistant rounds the head ends on the
            // last.
            setHeadRoundId (round->getId());
        }
    }

    pendingRounds.clear();

    // A head that was a pending round is gone now: it moves to the last service round.
    if (std::find (roundIds.begin(), roundIds.end(), headRoundId) == roundIds.end())
        resetHeadToLastRound();

    // Listeners of either change see the posting ended.
    server->removeBusy (this);
    notifyRoundsChanged();
}

void ClientConversation::notifyRoundsChanged()
{
    listeners.call ([this] (Listener& l) { l.conversationRoundsChanged (this); });
}

void ClientConversation::notifyHeadChanged()
{
    listeners.call ([this] (Listener& l) { l.conversationHeadChanged (this); });
}

void ClientConversation::notifyErrorChanged()
{
    listeners.call ([this] (Listener& l) { l.conversationErrorChanged (this); });
}

} // namespace oq
