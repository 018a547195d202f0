/*
 * Carries each host call from whatever thread it arrives on to the message thread, where
 * conversations, window, account data and preferences change. A slot call takes a pass from the
 * gate or a claim in the parameter name ring, leaves its value in a holder, and lets one posted
 * turn pick up the newest. Release works against the same two counters: it unregisters the
 * pointer, detaches the host, closes both entrances, waits for running calls and then gives up the
 * reference the server holds on itself. Account changes drop the cached history of the earlier
 * account before the new one's data is fetched.
 */
#include "assistant/OqAssistantServer.h"

#include "assistant/HostText.h"
#include "assistant/NameMerge.h"
#include "assistant/SchemaHash.h"
#include "common/ExceptionBarrier.h"
#include "dataset/DatasetBuilder.h"

#include <mutex>
#include <thread>
#include <unordered_set>

namespace oq
{
namespace
{
    // The servers that the host holds, so that a release of an unknown or already
    // released pointer is ignored rather than touching freed memory.
    struct LiveServers
    {
        // Guards the set, because create and release may run on different threads.
        std::mutex mutex;
        // Plain addresses used as keys; they own nothing and are not followed from here.
        std::unordered_set<const AssistantServer*> servers;
    };

    LiveServers& liveServers()
    {
        static LiveServers instance;
        return instance;
    }

    // The erase is also the decision: when two threads release the same pointer at once, one gets
    // true and the other false, so the teardown runs once.
    bool removeLiveServer (const AssistantServer* server)
    {
        auto& live = liveServers();
        const std::lock_guard<std::mutex> guard (live.mutex);
        return live.servers.erase (server) != 0;
    }

    // Settings that are not a JSON object become void, so later code has one case to test instead
    // of several.
    juce::var objectOrVoid (const juce::var& value)
    {
        return isJsonObject (value) ? value : juce::var();
    }

    // Drops the host's reference to a server on the message thread. While a slot call
    // still runs on another thread, or the message thread is inside a call to the host
    // (a release from within a nested message loop), it waits for another turn.
    class DeferredRelease : public juce::MessageManager::MessageBase
    {
    public:
        explicit DeferredRelease (std::shared_ptr<OqAssistantServer> s) : server (std::move (s)) {}

        // The call names MessageBase because this static function hides the inherited post. The
        // message queue owns the new message from then on.
        static void post (std::shared_ptr<OqAssistantServer> server)
        {
            // A refused post deletes the message, and with it the reference, at once.
            (new DeferredRelease (std::move (server)))->MessageBase::post();
        }

        void messageCallback() override
        {
            // Asked again on every turn, on the message thread itself, since that is where the
            // nested call to the host would be. Posting afresh instead of waiting lets the loop
            // return and the outer call finish. The move leaves this message without a reference,
            // so the new message holds the only one of the two.
            if (server->isInUse())
                post (std::move (server));
            else
                server.reset();
        }

    private:
        // Keeps the server alive while the message is queued.
        std::shared_ptr<OqAssistantServer> server;
    };

    constexpr int parameterPollIntervalMs = 15;

    const char* const verbosityKey = "last_saved_verbosity_level";
    const char* const orchestratorModelKey = "orchestrator_model_id";
    const char* const workerModelKey = "worker_model_id";
    const char* const descriptionModelKey = "description_model_id";
    // Stores the opposite of the member it belongs to: "true" means that the animation is off.
    const char* const animationDisabledKey = "background_animation_disabled";

    juce::String verbosityText (AssistantServer::Verbosity level)
    {
        switch (level)
        {
            case AssistantServer::low:    return "Verbosity_Low";
            case AssistantServer::medium: return "Verbosity_Medium";
            case AssistantServer::high:   return "Verbosity_High";
        }

        // Reached for a value outside the three levels; verbosityFromText reads the empty text
        // back as high.
        return {};
    }

    // Any unknown text gives high. The empty fallback in readPreferences therefore ends as high
    // too, and not as the medium that the member starts with.
    AssistantServer::Verbosity verbosityFromText (const juce::String& text)
    {
        if (text == "Verbosity_Low")
            return AssistantServer::low;

        if (text == "Verbosity_Medium")
            return AssistantServer::medium;

        return AssistantServer::high;
    }
} // namespace

//==============================================================================
std::shared_ptr<OqAssistantServer> OqAssistantServer::create (std::shared_ptr<OqApi> api,
                                                              const HostStrings& strings,
                                                              void (*freeString) (void*),
                                                              AssistantClient* client,
                                                              ServerParts parts)
{
    if (api == nullptr)
        return nullptr;

    auto server = std::make_shared<OqAssistantServer> (*api, strings, freeString, client, std::move (parts));
    // A deliberate cycle: it stands for the host's reference and keeps the server alive after the
    // caller drops the returned pointer, until releaseSelf moves it out.
    server->selfReference = server;

    {
        // Registered before initialise, which can already call the host, so that a release from
        // then on finds the pointer. The lock ends with this block, because a release made during
        // such a call takes the same mutex.
        auto& live = liveServers();
        const std::lock_guard<std::mutex> guard (live.mutex);
        live.servers.insert (server.get());
    }

    // Kept out of the constructor, where weak_from_this would still be empty.
    server->initialise();
    return server;
}

void OqAssistantServer::release (AssistantServer* handle)
{
    if (handle == nullptr || ! removeLiveServer (handle))
        return;

    // The cast is valid because the set holds nothing but pointers that create inserted. The steps
    // keep their order: both entrances close before the wait below, or new calls could prolong it,
    // and the closed gate also stops functions that marshalToMessageThread has posted but not yet
    // run.
    auto& server = *static_cast<OqAssistantServer*> (handle);
    server.host.detach();
    server.slotCalls.close();
    server.parameterNames.close();

    // A release from inside a call to the host (on this thread, under the client lock)
    // must not wait for the slot call that made that call; the deferred release waits.
    if (! server.host.isHeldByCurrentThread())
        while (server.hasSlotCallsRunning())
            std::this_thread::yield();

    // May destroy the server, so nothing may use the reference after this call.
    server.releaseSelf();
}

void OqAssistantServer::releaseSelf()
{
    // The local takes over the host's reference, and its end of scope may delete this object; no
    // member may be used after the last statement. Without a message manager that happens on the
    // calling thread, since there is no loop left to post to.
    auto reference = std::move (selfReference);
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // On the message thread outside a call to the host the reference goes at once, so
    // that a host which releases everything there leaves nothing of the server running.
    if (messageManager != nullptr && (! messageManager->isThisTheMessageThread() || isInUse()))
        DeferredRelease::post (std::move (reference));
}

bool OqAssistantServer::isInUse() const
{
    // The second half answers for the calling thread alone, so ask on the thread that would
    // destroy the server. A call to the host made by a slot on another thread is covered by the
    // first half.
    return hasSlotCallsRunning() || host.isHeldByCurrentThread();
}

bool OqAssistantServer::hasSlotCallsRunning() const
{
    // Two counters, because parameterChanged normally claims a place in the ring and takes no pass
    // from the gate.
    return slotCalls.running() > 0 || parameterNames.hasUnpublishedClaims();
}

//==============================================================================
OqAssistantServer::OqAssistantServer (OqApi& a,
                                      const HostStrings& strings,
                                      void (*freeString) (void*),
                                      AssistantClient* client,
                                      ServerParts p)
    : api (a),
      apiOwner (a.shared_from_this()),
      productId (textFromHost (strings.productId)),
      datasetUserId (textFromHost (strings.datasetUserId)),
      parameterSchema (jsonFromHost (strings.parameterSchemaJson)),
      schemaHash (computeSchemaHash (parameterSchema)),
      systemMessage (textFromHost (strings.systemMessage)),
      host (client, freeString),
      defaultSettings (objectOrVoid (jsonFromHost (strings.defaultSettingsJson))),
      parts (std::move (p)),
      lastAuthState (Auth::State::signedOut)
{
    // The parts receive the functions that reach the real host and return the ones the builder
    // will use, so they can replace any of them.
    auto hostFunctions = parts.datasetHostFunctions (makeHostFunctions());
    datasetBuilder = std::make_unique<DatasetBuilder> (*this,
                                                       std::move (hostFunctions.getCurrentSettings),
                                                       std::move (hostFunctions.getPresetList),
                                                       std::move (hostFunctions.loadPreset));
    settingsFile = std::make_unique<SettingsFile> (SettingsFile::getDefaultFile());
    // Remembered here so that authStateChanged reacts to a difference from the state at
    // construction, not to its first call.
    lastAuthState = api.getAuth()->getState();
    lastUsername = api.getAuth()->getUsername();
    accountOfData = lastUsername;
}

OqAssistantServer::~OqAssistantServer()
{
    // The sources of callbacks are cut off first, so that nothing calls into a half-destroyed
    // server.
    stopTimer();
    api.getAuth()->removeListener (this);
    listeners.clear();
    busySet.clear();

    if (currentConversation != nullptr)
        currentConversation->removeListener (this);

    // Null from here on: code that runs while the window is destroyed must not read or save a
    // preference.
    settingsFile.reset();
    window.reset();
}

void OqAssistantServer::initialise()
{
    // The void settings select the defaults, and the last argument sends them to the host.
    startLocalConversation (true, {}, {}, true);

    api.getAuth()->addListener (this);

    if (currentConversation != nullptr)
        currentConversation->addListener (this);

    // A user who is signed in already causes no difference for authStateChanged to see, so the
    // first fetches have to start here.
    if (api.getAuth()->getState() == Auth::State::signedIn)
    {
        fetchUser();
        fetchModels();
        fetchMoreConversations();
    }

    readPreferences();
}

HostFunctions OqAssistantServer::makeHostFunctions()
{
    // Each function captures a plain this. A shared pointer would form a cycle through the dataset
    // builder, and the server would never be destroyed.
    return { [this] { return host.getCurrentSettings(); },
             [this] { return host.getPresetList(); },
             [this] (const juce::String& presetId) { host.loadPreset (presetId); } };
}

//==============================================================================
// The slots are the host's calls into the server: nothing they throw goes back to it.
void OqAssistantServer::startNewConversation (const char* name)
{
    stopExceptions ([this, name]
    {
        // Held until the lambda ends, which makes a release on another thread wait for the whole
        // call.
        const SlotCallGate::Pass pass (slotCalls);

        if (! pass)
            return;

        // Name and settings are read now, within the host's call, so the conversation starts from
        // the sound as it was at that moment. The result of replace tells whether a turn must be
        // posted: with calls for A, B and C before the message thread gets there, one turn runs
        // and takes C.
        if (newConversation.replace ({ textFromHost (name), host.getCurrentSettings() }))
            marshalToMessageThread (*this, [this]
            {
                const auto request = newConversation.take();
                startLocalConversation (false, request.name, request.settings, false);
            });
    });
}

void OqAssistantServer::parameterChanged (const char* parameterName)
{
    // Changes that come from applying settings or from a dataset run are not the user's; recorded,
    // they would mark the sound as modified and list those parameters as user modifications.
    if (parameterName == nullptr || applyingSettings.load() || generatingDataset.load())
        return;

    // The claim in the ring is this call's pass, and a release waits for its name; only
    // a name that finds the ring full goes through the gate. It is lost, but the drain
    // still records the change.
    stopExceptions ([this, parameterName]
    {
        if (parameterNames.push (parameterName) == ParameterNameRing::Push::full)
            if (const SlotCallGate::Pass pass { slotCalls })
                parameterNames.markDrainDue();
    });
}

bool OqAssistantServer::isVisible()
{
    return returnOnException (false, [this]
    {
        // Reads the atomic copy that updateVisibility keeps, since the window itself belongs to
        // the message thread. A released server answers false.
        const SlotCallGate::Pass pass (slotCalls);
        return pass && visible.load();
    });
}

void OqAssistantServer::setVisible (bool shouldBeVisible)
{
    stopExceptions ([this, shouldBeVisible]
    {
        const SlotCallGate::Pass pass (slotCalls);

        // The gate is tested first, so a released server stores nothing. Calls with true, false
        // and true before one turn end in a single showWindow (true).
        if (pass && requestedVisibility.replace (shouldBeVisible))
            marshalToMessageThread (*this, [this] { showWindow (requestedVisibility.take()); });
    });
}

void OqAssistantServer::setBounds (int x, int y, int width, int height)
{
    stopExceptions ([this, x, y, width, height]
    {
        const SlotCallGate::Pass pass (slotCalls);

        // The four numbers travel as one rectangle, so a placement cannot mix the values of two
        // calls.
        if (pass && requestedBounds.replace ({ x, y, width, height }))
            marshalToMessageThread (*this, [this] { placeWindow (requestedBounds.take()); });
    });
}

void OqAssistantServer::showWindow (bool shouldBeVisible)
{
    if (window == nullptr)
    {
        // The window's own close request goes through the slot, and so does nothing once the
        // server is released.
        window = parts.makeWindow (*this, [this] { setVisible (false); });

        if (window != nullptr && boundsStored)
            parts.placeWindow (*window, storedBounds);

        boundsStored = false;
    }

    if (window != nullptr)
        window->setVisible (shouldBeVisible);

    updateVisibility();
}

void OqAssistantServer::placeWindow (juce::Rectangle<int> bounds)
{
    if (window != nullptr)
    {
        parts.placeWindow (*window, bounds);
    }
    else
    {
        // Without a window the newest bounds replace earlier ones and wait for showWindow, which
        // places the window before it becomes visible.
        storedBounds = bounds;
        boundsStored = true;
    }
}

void OqAssistantServer::updateVisibility()
{
    // Stored before anyone is told, so that a host or listener calling isVisible from its callback
    // gets the new value.
    visible = window != nullptr && window->isVisible();
    host.assistantVisibilityChanged();
    notify (&Listener::assistantVisibilityChanged);
}

//==============================================================================
void OqAssistantServer::timerCallback()
{
    drainDueParameterNames();
}

void OqAssistantServer::drainDueParameterNames()
{
    // The due mark is taken before draining; a name that arrives meanwhile sets it again and is
    // not forgotten.
    if (parameterNames.takeDrainDue())
        drainParameterNames();

    // A mark that is still set means a name was not ready yet, and the timer looks again 15 ms
    // later. A running timer is left alone, as starting it again would restart its countdown.
    if (! parameterNames.isDrainDue())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (parameterPollIntervalMs);
}

void OqAssistantServer::drainParameterNames()
{
    // Notices for Cutoff, Gain and Cutoff become the list Cutoff, Gain.
    juce::StringArray names;
    appendMissingNames (names, [this] (auto&& add)
    {
        parameterNames.drain ([&add] (const char* name) { add (textFromHost (name)); });
    });

    if (currentConversation != nullptr)
        currentConversation->addUserModifications (names);

    // Also set when the list is empty: a notice lost to a full ring still means that the sound
    // changed.
    setSoundModified (true);
}

//==============================================================================
void OqAssistantServer::addListener (Listener* listener)
{
    listeners.add (listener);
}

void OqAssistantServer::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void OqAssistantServer::notify (void (Listener::*method)())
{
    listeners.call ([method] (Listener& l) { (l.*method)(); });
}

bool OqAssistantServer::isDatasetUser() const
{
    return user != nullptr && datasetUserId.isNotEmpty() && user->id == datasetUserId;
}

void OqAssistantServer::setViewMode (ViewMode mode)
{
    if (mode == viewMode)
        return;

    viewMode = mode;
    notify (&Listener::assistantViewModeChanged);
}

void OqAssistantServer::addBusy (const void* token)
{
    if (busySet.add (token))
        notify (&Listener::assistantActivityChanged);
}

void OqAssistantServer::removeBusy (const void* token)
{
    if (busySet.remove (token))
        notify (&Listener::assistantActivityChanged);
}

void OqAssistantServer::forgetBusy (const void* token)
{
    if (busySet.forget (token))
        notify (&Listener::assistantActivityChanged);
}

void OqAssistantServer::setUser (std::shared_ptr<User> newUser)
{
    // Read before the member changes, because isDatasetUser looks at the current user. Access lost
    // through a null user counts as well, so authStateChanged closes the builder even if the next
    // user turns out to have access.
    const auto couldBuildDatasets = isDatasetUser();
    user = std::move (newUser);

    if (couldBuildDatasets && ! isDatasetUser())
        datasetBuilder->closeForUserWithoutAccess();

    notify (&Listener::assistantUserChanged);
}

juce::var OqAssistantServer::getHostSettings()
{
    return host.getCurrentSettings();
}

//==============================================================================
void OqAssistantServer::selectConversation (std::shared_ptr<ClientConversation> conversation, bool isReset, bool applySettings)
{
    if (currentConversation != nullptr)
    {
        // The old conversation is left before the pointer is replaced, which may drop the last
        // reference to it.
        currentConversation->deactivate();
        currentConversation->removeListener (this);
    }

    currentConversation = std::move (conversation);

    if (currentConversation != nullptr)
    {
        // Listening starts before the fetch, so that changes reported during it are heard.
        currentConversation->addListener (this);
        currentConversation->fetchRounds();

        if (applySettings)
            applyHeadSettings (*currentConversation, isReset);
    }

    notify (&Listener::assistantCurrentConversationChanged);
}

void OqAssistantServer::insertConversation (std::shared_ptr<ClientConversation> conversation, bool isReset, bool applySettings)
{
    // Copied into the list first and moved afterwards; the other order would insert a null
    // pointer. Listeners told of the new current conversation also find it in the list already.
    conversations.insert (conversations.begin(), conversation);
    selectConversation (std::move (conversation), isReset, applySettings);
    notify (&Listener::assistantConversationsChanged);
}

void OqAssistantServer::startLocalConversation (bool modified, const juce::String& name, const juce::var& settings, bool applySettings)
{
    if (generatingDataset)
        return;

    // The previous conversation is still current here, so this may change its greeting; the new
    // one gets its own from createLocal below.
    setSoundModified (modified);
    insertConversation (ClientConversation::createLocal (*this,
                                                         name,
                                                         settings.isVoid() ? defaultSettings : settings,
                                                         modified ? changeSoundGreeting : newSoundGreeting),
                        true,
                        applySettings);
}

void OqAssistantServer::setSoundModified (bool modified)
{
    soundModified = modified;

    if (currentConversation == nullptr || currentConversation->getPendingRounds().empty())
        return;

    const auto& first = currentConversation->getPendingRounds().front();

    // The first pending round is a greeting only in the system role; a prompt in that place keeps
    // its text.
    if (first->getRole() == ClientRound::Role::system)
        first->setLocalDescription (modified ? changeSoundGreeting : newSoundGreeting);
}

//==============================================================================
void OqAssistantServer::authStateChanged()
{
    const auto state = api.getAuth()->getState();
    const auto username = api.getAuth()->getUsername();

    // A repeated report must not drop the user record and fetch it again.
    if (state == lastAuthState && username == lastUsername)
        return;

    setUser (nullptr);

    // One account never sees another's history.
    if (username.isNotEmpty())
    {
        // The empty name of a signed-out state leaves accountOfData alone. If a signs out and in
        // again, the history stays; if b signs in after a, it is forgotten.
        if (accountOfData.isNotEmpty() && username != accountOfData)
            forgetAccountData();

        accountOfData = username;
    }

    if (state == Auth::State::signedIn)
    {
        fetchUser();
        fetchModels();
    }

    lastAuthState = state;
    lastUsername = username;
}

void OqAssistantServer::forgetAccountData()
{
    // Raised before anything is cleared, so that replies to requests of the earlier account can be
    // told apart and dropped.
    ++accountGeneration;
    roundCache.clear();
    refetchRoundIds.clear();
    fetchingRoundIds.clear();
    nextConversationsLink.clear();
    hasMore = true;
    // A page still on its way belongs to the earlier account and must not block the first page of
    // the next one.
    loadingConversations = false;

    // A conversation that never reached the service holds nothing of the account; one
    // being created (or whose creation failed) holds that account's prompt.
    const auto current = currentConversation;
    // All four conditions are needed: a local copy of a service conversation, for instance, is
    // local but holds round ids, so it goes.
    const auto keepCurrent = current != nullptr && current->isLocal() && current->getRoundIds().empty()
                             && ! current->isGenerating();
    conversations.clear();

    // The replacement takes the host's present settings and does not send them back, so the
    // plug-in's sound stays as it is.
    if (keepCurrent)
        conversations.push_back (current);
    else
        startLocalConversation (soundModified, {}, getHostSettings(), false);

    // During a dataset run startLocalConversation returns without adding anything; the earlier
    // account's conversation must then still stop being current.
    if (conversations.empty())
        selectConversation (nullptr, false, false);

    notify (&Listener::assistantConversationsChanged);
}

//==============================================================================
void OqAssistantServer::readPreferences()
{
    auto& file = *settingsFile;
    verbosity = verbosityFromText (file.getValue (verbosityKey, {}));

    const auto readModelId = [&file] (const char* key, std::optional<int>& choice)
    {
        if (! file.containsKey (key))
            return;

        // The file writes "no choice" as -1: a stored 7 gives model 7, and -1 gives an empty
        // optional. A missing key leaves the member untouched.
        const auto value = file.getIntValue (key, 0);
        choice = value == -1 ? std::nullopt : std::optional<int> (value);
    };

    readModelId (orchestratorModelKey, orchestratorModelId);
    readModelId (workerModelKey, workerModelId);
    readModelId (descriptionModelKey, descriptionModelId);

    backgroundAnimationEnabled = file.getValue (animationDisabledKey, {}) != "true";
}

void OqAssistantServer::setVerbosity (Verbosity level, bool save)
{
    // Without save the choice lasts as long as this server, and the file keeps its old value.
    verbosity = level;

    if (save)
        settingsFile->setValue (verbosityKey, verbosityText (level));
}

void OqAssistantServer::writeModelId (const char* key, const std::optional<int>& modelId, bool save)
{
    if (save)
        settingsFile->setValue (key, modelId.value_or (-1));
}

void OqAssistantServer::setOrchestratorModelId (const std::optional<int>& modelId, bool save)
{
    orchestratorModelId = modelId;
    writeModelId (orchestratorModelKey, modelId, save);
}

void OqAssistantServer::setWorkerModelId (const std::optional<int>& modelId, bool save)
{
    workerModelId = modelId;
    writeModelId (workerModelKey, modelId, save);
}

void OqAssistantServer::setDescriptionModelId (const std::optional<int>& modelId, bool save)
{
    descriptionModelId = modelId;
    writeModelId (descriptionModelKey, modelId, save);
}

void OqAssistantServer::setBackgroundAnimationEnabled (bool enabled, bool save)
{
    backgroundAnimationEnabled = enabled;

    if (save)
        settingsFile->setValue (animationDisabledKey, enabled ? juce::String() : juce::String ("true"));

    notify (&Listener::assistantActivityChanged);
}

//==============================================================================
void marshalToMessageThread (OqAssistantServer& server, std::function<void()> fn)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // On the message thread fn has finished when this returns, so its effects and notifications
    // happen inside the caller's own call.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        fn();
        return;
    }

    juce::MessageManager::callAsync ([weakServer = server.weak_from_this(), fn = std::move (fn)]
    {
        // The lock keeps the server alive while fn runs, which lets callers capture a plain this.
        // The gate is checked as well, because a released server can live on until its deferred
        // release gets a turn.
        if (auto alive = weakServer.lock())
            if (! alive->slotCalls.isClosed())
                fn();
    });
}

} // namespace oq
