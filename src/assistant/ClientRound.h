#pragma once

#include "assistant/OrderedListenerList.h"

#include <liboq.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace oq
{

class OqApi;
class OqAssistantServer;
struct PlanEntry;
struct Round;

/** The display names of the three models that made a round. */
struct ModelNames
{
    juce::String orchestrator, worker, description;
};

/** The display names of a round's models from the api's ModelCache: the text after the
    last "/" of each model's name; empty for an absent id or a model the cache does not
    hold. Starts no fetch. Message thread. */
ModelNames modelNamesFor (OqApi& api, const Round& round);

/** One round of a conversation as the client holds it: received from the service, made
    locally and not yet posted, or a placeholder for a round still being fetched.

    Made only through the factories and held by std::shared_ptr. The server that made it
    must outlive it; request continuations hold weak references to the round only.
    Message thread only.
*/
class ClientRound : public std::enable_shared_from_this<ClientRound>
{
public:
    enum class Role : int
    {
        unknown = 0,
        system = 1,
        user = 2,
        assistant = 3
    };

    using Plan = std::optional<std::vector<std::shared_ptr<PlanEntry>>>;

    /** Told after any change that views show. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void roundChanged (ClientRound* round) = 0;
    };

    /** A local round with a new local id, no parent and no model names. */
    static std::shared_ptr<ClientRound> createLocal (OqAssistantServer& server,
                                                     Role role,
                                                     const juce::String& prompt,
                                                     const juce::var& settings,
                                                     const juce::String& description);

    /** A round received from the service, with the plan that came with it. round must
        not be null. */
    static std::shared_ptr<ClientRound> fromServer (OqAssistantServer& server,
                                                    const std::shared_ptr<Round>& round,
                                                    const Plan& plan);

    /** A placeholder for a round that is being fetched: role unknown, "loading". */
    static std::shared_ptr<ClientRound> createLoading (OqAssistantServer& server, const juce::String& id);

    /** The service's role text, compared exactly: "system", "user" or "assistant";
        anything else reads as system. */
    static Role roleFromText (const juce::String& text);

    /** The role's name in the JSON form: "unkown", "system", "user", "assistant". */
    static juce::String roleName (Role role);

    /** A new 32-digit lower-case hexadecimal version-4 UUID. */
    static juce::String makeLocalId();

    /** Removes the round's entry from the server's busy set. */
    virtual ~ClientRound();

    const juce::String& getId() const { return id; }
    const juce::String& getParentRoundId() const { return parentRoundId; }
    Role getRole() const { return role; }
    const juce::String& getPrompt() const { return prompt; }
    const juce::var& getSettings() const { return settings; }
    const juce::String& getDescription() const { return description; }
    const ModelNames& getModelNames() const { return modelNames; }
    const Plan& getPlan() const { return plan; }
    const juce::String& getError() const { return error; }
    bool isDescriptionPending() const { return descriptionPending; }

    bool hasSettings() const { return ! settings.isVoid(); }

    /** True without a parent round: local rounds, placeholders, a first service round. */
    bool isLocal() const { return parentRoundId.isEmpty(); }

    /** The round as OqApi::postRounds sends it: id, parentRoundId, role, prompt,
        settings (shared, void written as null), description, in that order. */
    juce::var toVar() const;

    /** Replaces the settings; tells nobody. */
    void setSettings (const juce::var& newSettings);

    /** Replaces the description of a round without a parent; otherwise does nothing. */
    void setLocalDescription (const juce::String& text);

    /** Takes the model names of round; tells the listeners once. */
    void updateModelNames (const Round& round);

    /** Takes everything but the id, the plan, the error and the pending flag from
        round; tells the listeners once. */
    void updateFromServer (const Round& round);

    /** Asks the service for a description of this round at the given detail level,
        with the description model when one is given. A second call while one is
        pending sends a second request. */
    void generateDescription (AssistantServer::Verbosity verbosity, const std::optional<int>& descriptionModelId);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Calls roundChanged on every listener in registration order. */
    void notifyChanged();

private:
    struct ConstructionKey
    {
    };

public:
    /** Use the factories. */
    ClientRound (ConstructionKey, OqAssistantServer& server, juce::String id, Role role);

private:
    void takeFromServer (const Round& record);
    void descriptionArrived (const std::shared_ptr<Round>& reply);
    void descriptionFailed (const juce::String& message);
    void endDescriptionRequest();

    OqAssistantServer* server;
    juce::String id;
    juce::String parentRoundId;
    Role role;
    juce::String prompt;
    juce::var settings;
    juce::String description;
    ModelNames modelNames;
    Plan plan;
    juce::String error;
    OrderedListenerList<Listener> listeners;
    bool descriptionPending = false;

    JUCE_DECLARE_NON_COPYABLE (ClientRound)
};

} // namespace oq
