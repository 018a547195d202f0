#pragma once

#include "assistant/BusySet.h"
#include "assistant/ClientConversation.h"
#include "assistant/ClientRound.h"
#include "assistant/HostClient.h"
#include "assistant/LatestHostCall.h"
#include "assistant/OrderedListenerList.h"
#include "assistant/ParameterNameRing.h"
#include "assistant/ServerParts.h"
#include "assistant/SettingsFile.h"
#include "assistant/SlotCallGate.h"
#include "platform/MessageThreadSignal.h"
#include "service/OqApi.h"
#include "service/ServiceRecords.h"
#include "signin/Auth.h"

#include <liboq.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace oq
{

class DatasetBuilder;

/** The page the assistant window shows. */
enum class ViewMode : int
{
    chat = 0,
    history = 1,
    datasets = 2
};

/** The assistant behind CreateAssistantServer, one per plug-in instance: the
    conversation list and the current conversation, a cache of every round seen, the
    signed-in user's record, the detail level and model choices with the settings file,
    the dataset builder and the window. It reaches the host only through its HostClient
    and the services only through its OqApi.

    Everything runs on the message thread, except the AssistantServer operations, which
    any host thread may call, and create, which runs on the calling thread.
*/
class OqAssistantServer : public AssistantServer,
                          public ClientConversation::Listener,
                          public Auth::Listener,
                          private juce::Timer,
                          public std::enable_shared_from_this<OqAssistantServer>
{
public:
    /** Told of changes of the server's state; each with an empty default body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void assistantUserChanged() {}
        virtual void assistantViewModeChanged() {}
        virtual void assistantUserErrorChanged() {}
        virtual void assistantConversationsChanged() {}
        virtual void assistantCurrentConversationChanged() {}
        virtual void assistantActivityChanged() {}
        virtual void assistantVisibilityChanged() {}
    };

    /** The greeting of a local conversation while the plug-in's sound is untouched; also
        the welcome message of every conversation created on the service. */
    static constexpr const char* newSoundGreeting = "Hi. I'm O.Q. Please describe the sound you'd like to hear...";

    /** The greeting of a local conversation once the user changed the sound. */
    static constexpr const char* changeSoundGreeting = "Hi. I'm O.Q. Please describe how you would like me to change the sound...";

    /** The strings of CreateAssistantServer, read as host texts. */
    struct HostStrings
    {
        const char* productId;
        const char* datasetUserId;
        const char* parameterSchemaJson;
        const char* systemMessage;
        const char* defaultSettingsJson;
    };

    /** CreateAssistantServer: makes the server, gives the host its reference and starts
        it, which already applies the default settings to client. Null when api is null.
        Runs on the calling thread, which must be the message thread. */
    static std::shared_ptr<OqAssistantServer> create (std::shared_ptr<OqApi> api,
                                                      const HostStrings& strings,
                                                      void (*freeString) (void*),
                                                      AssistantClient* client,
                                                      ServerParts parts = ServerParts::standard());

    /** ReleaseAssistantServer: detaches the client, waits for slot calls running on other
        threads and drops the host's reference on the message thread. A null, unknown or
        already released server is ignored. Any thread. */
    static void release (AssistantServer* server);

    /** After release: true while a slot call runs or the calling thread is inside a call
        to the host, when the server must not be destroyed. Any thread. */
    bool isInUse() const;

    /** Use create. */
    OqAssistantServer (OqApi& api,
                       const HostStrings& strings,
                       void (*freeString) (void*),
                       AssistantClient* client,
                       ServerParts parts);

    ~OqAssistantServer() override;

    //==========================================================================
    // AssistantServer: any thread.
    void startNewConversation (const char* name) override;
    void parameterChanged (const char* parameterName) override;
    bool isVisible() override;
    void setVisible (bool visible) override;
    void setBounds (int x, int y, int width, int height) override;

    //==========================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    OqApi& getApi() const { return api; }
    const juce::String& getProductId() const { return productId; }
    const juce::var& getParameterSchema() const { return parameterSchema; }
    const juce::String& getSchemaHash() const { return schemaHash; }
    const juce::String& getSystemMessage() const { return systemMessage; }
    const juce::var& getDefaultSettings() const { return defaultSettings; }

    /** A user record is held, both ids are not empty and they are equal. */
    bool isDatasetUser() const;

    ViewMode getViewMode() const { return viewMode; }
    void setViewMode (ViewMode mode);

    /** Work in progress under token; counted, so a token added twice is busy until it
        was removed twice. assistantActivityChanged when the token comes or goes. */
    void addBusy (const void* token);
    void removeBusy (const void* token);

    /** Ends all work of token; for destructors. */
    void forgetBusy (const void* token);

    bool isBusy() const { return ! busySet.isEmpty(); }
    bool isBusyWith (const void* token) const { return busySet.contains (token); }

    const std::vector<std::shared_ptr<ClientConversation>>& getConversations() const { return conversations; }
    std::shared_ptr<ClientConversation> getCurrentConversation() const { return currentConversation; }

    void selectConversation (std::shared_ptr<ClientConversation> conversation, bool isReset, bool applySettings);
    void insertConversation (std::shared_ptr<ClientConversation> conversation, bool isReset, bool applySettings);

    /** Starts a local conversation holding settings (the defaults when void) and makes it
        current; nothing while a dataset is generated. */
    void startLocalConversation (bool soundModified, const juce::String& name, const juce::var& settings, bool applySettings);

    bool isSoundModified() const { return soundModified.load(); }
    void setSoundModified (bool modified);

    /** The host's current settings; void without client or text. */
    juce::var getHostSettings();

    /** The cached round with roundId, or a new cached loading placeholder. With fetch,
        a placeholder or a round that failed to load is fetched from the service. */
    std::shared_ptr<ClientRound> getRound (const juce::String& roundId, bool fetch);

    /** Stores round under its id, replacing what that id held. */
    void cacheRound (std::shared_ptr<ClientRound> round);

    /** Fetches the round from the service and updates it in place; on failure the id is
        fetched again by the next getRound with fetch. */
    void fetchRound (std::shared_ptr<ClientRound> round);

    //==========================================================================
    // Account data and history.
    const std::shared_ptr<User>& getUser() const { return user; }
    void setUser (std::shared_ptr<User> newUser);

    /** Asks for the signed-in user unless one is held. */
    void fetchUser();

    const juce::String& getUserError() const { return userError; }
    void clearUserError();

    /** Asks for the product's models and stores the service's default model ids. */
    void fetchModels();

    int getServiceOrchestratorModelId() const { return serviceOrchestratorModelId; }
    int getServiceWorkerModelId() const { return serviceWorkerModelId; }
    int getServiceDescriptionModelId() const { return serviceDescriptionModelId; }

    /** Appends the next page of 20 conversations of the history, unless the last page
        arrived or a page is loading. */
    void fetchMoreConversations();

    bool hasMoreConversations() const { return hasMore; }
    bool isLoadingConversations() const { return loadingConversations; }

    /** Removes the conversation from the list (not from the service). */
    void removeConversation (std::shared_ptr<ClientConversation> conversation);

    /** Continues a service conversation from one of its rounds in a new local copy. */
    void copyConversation (std::shared_ptr<ClientConversation> conversation, const juce::String& roundId);

    //==========================================================================
    // Prompts and settings.

    /** Sends prompt in the current conversation, creating it on the service first when
        it is still local. Refused (false, nothing changes) without a current
        conversation, while it is generating or while it shows an error. */
    bool post (const juce::String& prompt);

    /** Clears the conversation's error and sends its last prompt again: the prompt of a
        failed attempt goes with the pending rounds it had and those added since. Nothing
        while a request of the conversation is in flight. */
    void redoLastPrompt (std::shared_ptr<ClientConversation> conversation);

    /** Sends the head round's settings to the host, unless the server is already doing
        so (the host's echo is then ignored). */
    void applyHeadSettings (ClientConversation& conversation, bool isReset);

    /** A round fetched by id arrived: when it is the current head, its settings go to
        the host. */
    void roundFetched (const juce::String& roundId);

    bool isApplyingSettings() const { return applyingSettings.load(); }

    /** A dataset run starts: the plug-in's settings are kept, and settings for it wait
        until the run ends. A start while a run is on keeps what the first one kept. */
    void beginDatasetGeneration();

    /** The run ended, however it did: the plug-in gets back the settings kept at its
        start, or the newest that waited. */
    void endDatasetGeneration();

    bool isGeneratingDataset() const { return generatingDataset.load(); }

    /** The dataset builder, made with the server and destroyed after its window. */
    DatasetBuilder& getDatasetBuilder() const { return *datasetBuilder; }

    /** The window, made by the first setVisible; null before. */
    juce::Component* getWindow() const { return window.get(); }

    //==========================================================================
    // Preferences, kept in the settings file.
    SettingsFile& getSettingsFile() { return *settingsFile; }

    Verbosity getVerbosity() const { return verbosity; }
    void setVerbosity (Verbosity level, bool save);

    std::optional<int> getOrchestratorModelId() const { return orchestratorModelId; }
    std::optional<int> getWorkerModelId() const { return workerModelId; }
    std::optional<int> getDescriptionModelId() const { return descriptionModelId; }
    void setOrchestratorModelId (const std::optional<int>& modelId, bool save);
    void setWorkerModelId (const std::optional<int>& modelId, bool save);
    void setDescriptionModelId (const std::optional<int>& modelId, bool save);

    bool isBackgroundAnimationEnabled() const { return backgroundAnimationEnabled; }
    void setBackgroundAnimationEnabled (bool enabled, bool save);

    //==========================================================================
    // ClientConversation::Listener
    void conversationRoundsChanged (ClientConversation*) override {}
    void conversationHeadChanged (ClientConversation* conversation) override;
    void conversationErrorChanged (ClientConversation*) override {}

    // Auth::Listener
    void authStateChanged() override;

    /** Takes the parameter names the host reported out of the ring: they become the
        current conversation's user modifications, and the sound counts as modified. */
    void drainParameterNames();

    /** A parameter notice arrived that the next drain takes. Any thread. */
    bool hasPendingParameterNames() const { return parameterNames.isDrainDue(); }

    /** Whether the server polls for parameter notices: only while a drain is due that
        no signal announces (a name still being copied when the last drain ran). */
    bool isPollingParameterNames() const { return isTimerRunning(); }

private:
    friend void marshalToMessageThread (OqAssistantServer&, std::function<void()>);

    /** Drains when a drain is due, and polls on only while one still is. */
    void drainDueParameterNames();
    void timerCallback() override;

    void initialise();
    void releaseSelf();

    /** No user: the reason is the user error. */
    void failUserFetch (const juce::String& message);
    void readPreferences();
    void writeModelId (const char* key, const std::optional<int>& modelId, bool save);
    bool hasSlotCallsRunning() const;
    void updateVisibility();
    void showWindow (bool shouldBeVisible);
    void placeWindow (juce::Rectangle<int> bounds);
    void forgetAccountData();
    void appendConversations (const std::vector<std::shared_ptr<Conversation>>& records);
    void sendSettings (const juce::var& settings, bool isReset);
    void applyToHost (const juce::var& settings, bool isReset);
    void createOnServerThenPost (std::shared_ptr<ClientConversation> conversation,
                                 const juce::String& prompt,
                                 std::function<void()> continuation);
    void postEmptyConversation (std::shared_ptr<ClientConversation> conversation,
                                const juce::String& prompt,
                                std::function<void()> continuation);
    void postNonEmptyConversation (std::shared_ptr<ClientConversation> conversation,
                                   const juce::String& headRoundId,
                                   std::function<void()> continuation);
    void send (const std::shared_ptr<ClientConversation>& conversation, const juce::String& prompt);
    bool dropsReplyOfEarlierAccount (int generation, const std::weak_ptr<ClientConversation>& conversation);
    std::function<void()> makePostContinuation (const std::shared_ptr<ClientConversation>& conversation,
                                                const juce::String& prompt);
    HostFunctions makeHostFunctions();
    void notify (void (Listener::*method)());

    OqApi& api;
    const std::shared_ptr<OqApi> apiOwner;
    const juce::String productId;
    const juce::String datasetUserId;
    const juce::var parameterSchema;
    const juce::String schemaHash;
    const juce::String systemMessage;
    HostClient host;
    const juce::var defaultSettings;
    std::shared_ptr<OqAssistantServer> selfReference;
    SlotCallGate slotCalls;
    const ServerParts parts;

    BusySet busySet;
    std::vector<std::shared_ptr<ClientConversation>> conversations;
    std::shared_ptr<ClientConversation> currentConversation;
    // Host calls that only replace state: a flood costs one call per turn of the loop.
    struct NewConversationRequest
    {
        juce::String name;
        juce::var settings;
    };

    LatestHostCall<NewConversationRequest> newConversation;
    LatestHostCall<bool> requestedVisibility;
    LatestHostCall<juce::Rectangle<int>> requestedBounds;

    platform::MessageThreadSignal parameterSignal { [this] { drainDueParameterNames(); } };
    ParameterNameRing parameterNames { [this] { parameterSignal.signal(); } };

    Verbosity verbosity = medium;
    bool backgroundAnimationEnabled = true;
    std::optional<int> orchestratorModelId, workerModelId, descriptionModelId;
    int serviceOrchestratorModelId = -1, serviceWorkerModelId = -1, serviceDescriptionModelId = -1;

    std::atomic<bool> applyingSettings { false };
    std::atomic<bool> soundModified { true };
    std::shared_ptr<User> user;
    juce::String userError;
    Auth::State lastAuthState;
    juce::String lastUsername;
    juce::String accountOfData; // the account whose history the list and cache hold
    int accountGeneration = 0;  // counts account changes; replies of an earlier one are dropped
    ViewMode viewMode = ViewMode::chat;

    juce::String nextConversationsLink;
    bool hasMore = true;
    bool loadingConversations = false;
    std::unordered_map<juce::String, std::shared_ptr<ClientRound>> roundCache;
    std::unordered_set<juce::String> refetchRoundIds, fetchingRoundIds;

    std::unique_ptr<DatasetBuilder> datasetBuilder;
    OrderedListenerList<Listener> listeners;
    std::unique_ptr<juce::Component> window;
    juce::Rectangle<int> storedBounds;
    bool boundsStored = false;
    std::atomic<bool> visible { false };
    std::atomic<bool> generatingDataset { false };
    juce::var settingsAfterGeneration; // what the plug-in gets when the run ends
    bool settingsAfterGenerationReset = false;
    std::unique_ptr<SettingsFile> settingsFile;

    JUCE_DECLARE_NON_COPYABLE (OqAssistantServer)
};

/** Runs fn at once on the message thread (or when no message manager exists);
    otherwise posts it, and it runs only if the server is still alive and not released
    by then. A refused post is dropped. Any thread. */
void marshalToMessageThread (OqAssistantServer& server, std::function<void()> fn);

} // namespace oq
