// OqAssistantServer: the signed-in user, the model defaults, the history and rounds by id.

#include "assistant/OqAssistantServer.h"

#include "signin/Session.h"

namespace oq
{
namespace
{
    // Keeps the client's picture of the signed-in account: its user, the service's default models,
    // a paged conversation list and a cache of rounds by id. Requests hold the server weakly, so a
    // reply that outlives it does nothing. Page and round replies also compare the account
    // generation they were sent under, while user replies compare usernames. Rounds are handed out
    // at once, as loading placeholders where needed, and filled in place when their record
    // arrives.
    constexpr int conversationsPageSize = 20;
    constexpr int maximumNameLength = 256;

    // "Bass" becomes "Bass copy", and copying that again keeps "Bass copy" instead of stacking
    // suffixes. The cut falls on the joined text: a name of 254 characters keeps only " c" of its
    // suffix.
    juce::String copyName (const juce::String& name)
    {
        return name.endsWith ("copy") ? name : (name + " copy").substring (0, maximumNameLength);
    }
} // namespace

void OqAssistantServer::fetchUser()
{
    if (user != nullptr)
        return;

    // Remembered so that the reply can tell whether the same account is still signed in.
    const auto requestedFor = api.getAuth()->getUsername();
    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();

    api.getMe (
        [weakServer, requestedFor] (std::shared_ptr<User> record)
        {
            auto server = weakServer.lock();

            if (server == nullptr || record == nullptr)
                return;

            // The session is read again at reply time, because the sign-in can change while the
            // request runs. If A asked and B is signed in now, A's record matches neither test
            // below and is dropped without an error.
            const auto* session = server->api.getAuth()->getSession();

            if (session == nullptr || session->username.isEmpty())
                return;

            if (session->username == record->id)
            {
                server->setUser (std::move (record));
                return;
            }

            // Without its user the chat cannot post: say so, as for a failed fetch.
            if (session->username == requestedFor)
                server->failUserFetch ("The account service answered with a user record that does not match your sign-in. "
                                       "Please sign out and sign in again.");
        },
        [weakServer, requestedFor] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            auto server = weakServer.lock();

            // A failure that belongs to an earlier sign-in must not clear the user of the present
            // one.
            if (server == nullptr || server->api.getAuth()->getUsername() != requestedFor)
                return;

            server->failUserFetch (message);
        });
}

// The notice goes out last, so listeners already find the user cleared and the message stored.
void OqAssistantServer::failUserFetch (const juce::String& message)
{
    setUser (nullptr);
    userError = message;
    notify (&Listener::assistantUserErrorChanged);
}

void OqAssistantServer::clearUserError()
{
    userError.clear();
    notify (&Listener::assistantUserErrorChanged);
}

// Takes only the three default model ids from the reply and ignores the list itself. A failure is
// silent and leaves the ids as they were.
void OqAssistantServer::fetchModels()
{
    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();

    api.listModels (
        productId,
        [weakServer] (std::vector<std::shared_ptr<Model>>, int orchestrator, int worker, int description)
        {
            if (auto server = weakServer.lock())
            {
                server->serviceOrchestratorModelId = orchestrator;
                server->serviceWorkerModelId = worker;
                server->serviceDescriptionModelId = description;
            }
        },
        [] (std::optional<int>, std::optional<int>, const juce::String&) {});
}

void OqAssistantServer::fetchMoreConversations()
{
    // One page at a time: a second request before the reply would ask for the same link again.
    if (! hasMore || loadingConversations)
        return;

    loadingConversations = true;

    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();
    const auto generation = accountGeneration;

    api.listConversations (
        productId, schemaHash, nextConversationsLink, conversationsPageSize,
        [weakServer, generation] (const std::vector<std::shared_ptr<Conversation>>& records, const juce::String& link)
        {
            auto server = weakServer.lock();

            // Checked before anything is touched, the loading flag included, since that flag may
            // by now stand for a request of the new account.
            if (server == nullptr || server->accountGeneration != generation)
                return;

            server->appendConversations (records);

            server->nextConversationsLink = link;
            // An empty link marks the last page and stops further calls.
            server->hasMore = link.isNotEmpty();
            server->loadingConversations = false;
            server->notify (&Listener::assistantConversationsChanged);
        },
        [weakServer, generation] (std::optional<int>, std::optional<int>, const juce::String&)
        {
            // The link and hasMore stay unchanged, so the next call asks for the same page again.
            if (auto server = weakServer.lock())
                if (server->accountGeneration == generation)
                    server->loadingConversations = false;
        });
}

// A conversation listed already (one made in this session, or on an earlier page before
// the service's order moved) keeps its one entry.
void OqAssistantServer::appendConversations (const std::vector<std::shared_ptr<Conversation>>& records)
{
    std::unordered_set<juce::String> listedIds;

    for (const auto& conversation : conversations)
        if (! conversation->isLocal())
            listedIds.insert (conversation->getId());

    // The insert both tests and records the id, so repeats within one page are dropped too: with a
    // and b listed, a page of b, c, c adds c once.
    for (const auto& record : records)
        if (record != nullptr && listedIds.insert (record->id).second)
            conversations.push_back (ClientConversation::fromServer (*this, record));
}

void OqAssistantServer::removeConversation (std::shared_ptr<ClientConversation> conversation)
{
    const auto found = std::find (conversations.begin(), conversations.end(), conversation);

    if (conversation == nullptr || found == conversations.end())
        return;

    // Noted before the erase and the notice, whose listeners run before the selection is dealt
    // with. The by-value parameter keeps the conversation alive after it leaves the list.
    const auto wasCurrent = currentConversation == conversation;
    conversations.erase (found);
    notify (&Listener::assistantConversationsChanged);

    // Removing the last entry starts a fresh local conversation, so that there is one to select
    // below.
    if (conversations.empty())
        startLocalConversation (false, {}, {}, true);

    if (wasCurrent)
        selectConversation (conversations.empty() ? nullptr : conversations.front(), false, true);
}

void OqAssistantServer::copyConversation (std::shared_ptr<ClientConversation> conversation, const juce::String& roundId)
{
    if (conversation == nullptr || conversation->isLocal())
        return;

    // The copy takes the rounds up to and including roundId: from a, b, c with b given, it gets a
    // and b. The ids go into a new vector, so the source conversation keeps its own list.
    const auto& allIds = conversation->getRoundIds();
    const auto last = std::find (allIds.begin(), allIds.end(), roundId);

    // A round that is not the conversation's own copies the whole conversation.
    std::vector<juce::String> ids (allIds.begin(), last == allIds.end() ? last : std::next (last));

    auto copy = ClientConversation::createCopy (*this, copyName (conversation->getName()), conversation->getIntent(), std::move (ids));
    insertConversation (copy, false, true);
    selectConversation (copy, false, true);
}

// Returns the cached object for an id, so callers share one round and see it fill in. With fetch
// false a missing round is still cached as a placeholder, and a later call with fetch true loads
// it.
std::shared_ptr<ClientRound> OqAssistantServer::getRound (const juce::String& roundId, bool fetch)
{
    if (roundId.isEmpty())
        return nullptr;

    if (const auto found = roundCache.find (roundId); found != roundCache.end())
    {
        auto round = found->second;
        // A round needs loading while its role is unknown or after its last fetch failed. The test
        // below also skips ids in flight, so repeated calls during a load send one request.
        const auto known = round->getRole() != ClientRound::Role::unknown && refetchRoundIds.count (roundId) == 0;

        if (fetch && fetchingRoundIds.count (roundId) == 0 && ! known)
            fetchRound (round);

        return round;
    }

    auto round = ClientRound::createLoading (*this, roundId);
    // Cached before the fetch, so that a lookup made from then on finds this placeholder and does
    // not create a second one.
    cacheRound (round);

    if (fetch)
        fetchRound (round);

    return round;
}

void OqAssistantServer::fetchRound (std::shared_ptr<ClientRound> round)
{
    if (round == nullptr)
        return;

    const auto roundId = round->getId();
    // The id moves from the failed set to the in-flight set before the request starts, since the
    // reply moves it out again.
    refetchRoundIds.erase (roundId);
    fetchingRoundIds.insert (roundId);

    const std::weak_ptr<OqAssistantServer> weakServer = shared_from_this();
    const std::weak_ptr<ClientRound> weakRound = round;
    const auto generation = accountGeneration;

    api.getRound (
        roundId,
        [weakServer, weakRound, roundId, generation] (std::shared_ptr<Round> record)
        {
            auto server = weakServer.lock();
            const auto current = server != nullptr && server->accountGeneration == generation;

            // The round is updated before roundFetched runs, because that method reads the
            // settings just received.
            if (auto fetched = weakRound.lock(); fetched != nullptr && record != nullptr && current)
                fetched->updateFromServer (*record);

            if (current)
            {
                server->fetchingRoundIds.erase (roundId);
                server->roundFetched (roundId);
            }
        },
        [weakServer, roundId, generation] (std::optional<int>, std::optional<int>, const juce::String&)
        {
            if (auto server = weakServer.lock(); server != nullptr && server->accountGeneration == generation)
            {
                server->fetchingRoundIds.erase (roundId);
                // Marks the id for another try, which the next getRound with fetch true makes;
                // nothing retries by itself.
                server->refetchRoundIds.insert (roundId);
            }
        });
}

void OqAssistantServer::cacheRound (std::shared_ptr<ClientRound> round)
{
    if (round != nullptr)
        roundCache[round->getId()] = std::move (round);
}

} // namespace oq
