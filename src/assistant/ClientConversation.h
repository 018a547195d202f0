#pragma once

#include "assistant/ClientRound.h"
#include "assistant/OrderedListenerList.h"

#include <liboq.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace oq
{

class OqAssistantServer;
struct Conversation;

/** One conversation as the client holds it: stored by the service (it has an id and
    round ids) or local until its first prompt is posted. Besides the service's round ids
    it keeps the local rounds not yet posted, the head round (whose settings the host
    shows), the parameter names of the pending user-modifications round and the last
    error.

    Made only through the factories and held by std::shared_ptr. The server that made it
    must outlive it; request continuations hold weak references to the conversation
    only. Message thread only.
*/
class ClientConversation : public std::enable_shared_from_this<ClientConversation>
{
public:
    enum class Intent : int
    {
        unknown = 0,
        create = 1,
        modify = 2
    };

    /** Told of changes, in registration order. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The round ids or the pending rounds changed. */
        virtual void conversationRoundsChanged (ClientConversation* conversation) = 0;

        /** The head round id changed. */
        virtual void conversationHeadChanged (ClientConversation* conversation) = 0;

        /** The error text was set, also to the same text. */
        virtual void conversationErrorChanged (ClientConversation* conversation) = 0;
    };

    /** The description of a user-modifications round lists the names after this. */
    static constexpr const char* userModificationsHeading = "*user modifications:*\n";

    /** The description of the round shown while settings are generated. */
    static constexpr const char* generatingDescription = "*generating settings";

    /** A local conversation with one pending system round that holds settings and shows
        greeting. */
    static std::shared_ptr<ClientConversation> createLocal (OqAssistantServer& server,
                                                            const juce::String& name,
                                                            const juce::var& settings,
                                                            const juce::String& greeting);

    /** A local copy of the service rounds roundIds, without pending rounds. */
    static std::shared_ptr<ClientConversation> createCopy (OqAssistantServer& server,
                                                           const juce::String& name,
                                                           Intent intent,
                                                           std::vector<juce::String> roundIds);

    /** A conversation stored by the service. conversation must not be null. */
    static std::shared_ptr<ClientConversation> fromServer (OqAssistantServer& server,
                                                           const std::shared_ptr<Conversation>& conversation);

    /** "create" and "modify", compared exactly; anything else is unknown. */
    static Intent parseIntent (const juce::String& text);

    /** 3000-01-01T00:00:00.000Z: the time of every local conversation. */
    static juce::Time localModificationTime();

    /** Removes the conversation's entry from the server's busy set. */
    virtual ~ClientConversation();

    const juce::String& getId() const { return id; }
    const juce::String& getName() const { return name; }
    Intent getIntent() const { return intent; }
    juce::Time getModifiedAt() const { return modifiedAt; }
    const std::vector<juce::String>& getRoundIds() const { return roundIds; }
    const std::vector<std::shared_ptr<ClientRound>>& getPendingRounds() const { return pendingRounds; }
    const juce::String& getHeadRoundId() const { return headRoundId; }
    const juce::String& getError() const { return error; }

    bool isLocal() const { return id.isEmpty(); }

    /** The last pending round's id (when includePending and there is one), else the last
        round id, else empty. */
    juce::String getLastRoundId (bool includePending) const;

    std::shared_ptr<ClientRound> findPendingRound (const juce::String& roundId) const;

    /** A pending round, else the server's cached round or a new loading placeholder;
        null for an empty id. */
    std::shared_ptr<ClientRound> getRound (const juce::String& roundId) const;

    std::shared_ptr<ClientRound> getHeadRound() const;
    std::shared_ptr<ClientRound> getLastRound (bool includePending) const;

    /** Settings are being generated: a pending assistant round (the placeholder of a
        prompt, also one whose post failed) or the conversation's busy token exists. */
    bool isGenerating() const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void setError (const juce::String& text);

    /** Moves the head, first storing the host's settings in a pending head. */
    void setHeadRoundId (const juce::String& roundId);

    /** Moves the head to the last pending round, else the last round, when that is not
        empty and differs from the head. */
    void resetHeadToLastRound();

    /** When the head is a pending round, stores the host's current settings in it. */
    void captureHostSettingsIntoHead();

    /** The conversation stops being the current one. */
    void deactivate();

    /** Asks the server for every round id, fetching the rounds it does not know yet. */
    void fetchRounds();

    /** Appends the pending assistant round shown while settings for prompt are made. */
    void addGeneratingRound (const juce::String& prompt);

    void removeLastPendingRound();

    /** Removes the pending round with round's id; nothing when there is none. */
    void removePendingRound (const std::shared_ptr<ClientRound>& round);

    /** Drops every pending round; the head stays. */
    void clearPendingRounds();

    /** Drops the last pending round, else the last round id, and clears the error. */
    void dropLastRound();

    /** The host reported its own changes of these parameters: lists them in the pending
        user-modifications head round, or starts one (before the placeholder of a prompt,
        which stays last). Nothing while the conversation has no service round. */
    void addUserModifications (const juce::StringArray& names);

protected:
    /** Posts prompt with the pending rounds to the service. Nothing while generating. */
    void post (const juce::String& prompt,
               AssistantServer::Verbosity verbosity,
               const std::optional<int>& orchestratorModelId,
               const std::optional<int>& workerModelId,
               const std::optional<int>& descriptionModelId);

private:
    friend class OqAssistantServer;

    struct ConstructionKey
    {
    };

public:
    /** Use the factories. */
    ClientConversation (ConstructionKey, OqAssistantServer& server);

private:
    bool hasGeneratingRound() const;
    void moveHead (const juce::String& roundId);
    void roundsPosted (const std::vector<std::shared_ptr<Round>>& rounds,
                       const ClientRound::Plan& plan,
                       AssistantServer::Verbosity verbosity,
                       const std::optional<int>& descriptionModelId);
    juce::String userModificationsText() const;
    void notifyRoundsChanged();
    void notifyHeadChanged();
    void notifyErrorChanged();

    OqAssistantServer* server;
    juce::String id;
    juce::String name;
    Intent intent = Intent::unknown;
    std::vector<juce::String> roundIds;
    std::vector<std::shared_ptr<ClientRound>> pendingRounds;
    juce::Time modifiedAt;
    juce::String headRoundId;
    juce::StringArray userModifiedNames;
    juce::String error;
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (ClientConversation)
};

} // namespace oq
