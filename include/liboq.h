#pragma once

/*  liboq: the assistant library that audio plug-ins load.

    Strings
    - Every string is NUL-terminated. Strings the host passes in are copied during the
      call; a null pointer reads as the empty text.
    - ApiConfig strings are taken byte for byte (plain ASCII is expected). All other
      strings in either direction are UTF-8.
    - Strings the library passes to the host are valid only during that call.
    - Strings the host returns (getCurrentSettings, getPresetList) are copied and handed
      back at once, on the same thread, to the freeString function that the host passed
      to CreateAssistantServer.

    Threads
    - The thread that calls the first CreateApi becomes the library's message thread.
      CreateApi, ReleaseApi and CreateAssistantServer are called on it.
    - AssistantServer operations may be called from any thread.
    - The library calls AssistantClient on the message thread, except that
      getCurrentSettings runs on the calling thread inside startNewConversation.
    - On Linux the host drives the library's messages by calling OqPumpMessages on the
      message thread from its own loop.

    Unloading
    - Before it unloads the library (dlclose, FreeLibrary) a host must release every
      assistant server and every API object, on the message thread and outside any call
      from the library, and then keep its message loop running: on Linux, call
      OqPumpMessages until it returns -1. Only then has the library's last thread ended;
      unloading it earlier ends the host.

    Failures
    - No exception leaves a function of this header or an AssistantServer operation: a
      failure shows only in the result (a null handle, for example).
*/

#if defined(_WIN32)
    #if defined(OQ_BUILDING_LIBRARY)
        #define OQ_API __declspec(dllexport)
    #else
        #define OQ_API __declspec(dllimport)
    #endif
#else
    #define OQ_API __attribute__((visibility("default")))
#endif

namespace oq
{

/** The host's handle to the web-service client; opaque to the host. */
class OqApi;

/** The configuration of CreateApi, read only during that call. */
struct ApiConfig
{
    const char* assistantApiUrl; ///< base URL of the assistant service
    const char* accountApiUrl;   ///< base URL of the account service
    const char* signInUrl;       ///< base URL of the sign-in service
    const char* clientId;        ///< OAuth client identifier
    const char* environment;     ///< environment name; it names the session file
};

/** Implemented by the host plug-in; the library calls it under its client lock, which
    is recursive, so the host may call back into the library from inside a call.
    It must stay valid until ReleaseAssistantServer returns.
*/
class AssistantClient
{
public:
    /** Never called by the library. */
    virtual ~AssistantClient() = default;

    /** The plug-in's current settings as the text of one JSON object, or null. The
        pointer must stay valid until the library hands it to freeString. */
    virtual const char* getCurrentSettings() = 0;

    /** Applies settings given as JSON text. isReset is true only when a fresh
        conversation resets the plug-in to its default settings. The values must be in
        effect, and the parameterChanged notices they cause delivered, before it returns. */
    virtual void applySettings (const char* settingsJson, bool isReset) = 0;

    /** The host's presets as the text of one JSON array, or null; freed as above. */
    virtual const char* getPresetList() = 0;

    /** Loads one preset of getPresetList; it must be in effect when the call returns. */
    virtual void loadPreset (const char* presetId) = 0;

    /** The assistant window was shown or hidden. */
    virtual void assistantVisibilityChanged() = 0;
};

/** Implemented by the library; made by CreateAssistantServer. Every operation may be
    called from any thread. The host never deletes it: it calls ReleaseAssistantServer.
*/
class AssistantServer
{
public:
    /** The detail level of the service's descriptions. */
    enum Verbosity : int
    {
        low = 0,
        medium = 1,
        high = 2
    };

    virtual ~AssistantServer() = default;

    /** Starts a new conversation from the plug-in's current settings, which are read on
        the calling thread; nothing is applied to the plug-in. */
    virtual void startNewConversation (const char* name) = 0;

    /** The user changed a parameter. Lock-free and allocation-free: safe on a real-time
        thread. Names longer than 128 bytes are cut. */
    virtual void parameterChanged (const char* parameterName) = 0;

    /** Whether the assistant window is showing; a flag read without a lock. */
    virtual bool isVisible() = 0;

    /** Shows or hides the assistant window; the first call creates it. */
    virtual void setVisible (bool visible) = 0;

    /** Places the assistant window, in physical pixels. */
    virtual void setBounds (int x, int y, int width, int height) = 0;
};

extern "C"
{
    /** Writes the lowest and highest ABI versions that CreateApi accepts (2 and 4). A
        null pointer is skipped. Any thread, at any time. */
    OQ_API void GetOqAbiVersionRange (int* minimum, int* maximum);

    /** Makes an API object. A null config selects the built-in values. Returns null when
        abiVersion is outside the range of GetOqAbiVersionRange, or when the object could
        not be made (its worker threads could not start, memory ran out). */
    OQ_API OqApi* CreateApi (const ApiConfig* config, int abiVersion);

    /** Releases the host's reference; the object lives on while an assistant server made
        from it lives. A null, unknown or already released handle is ignored. When this
        drops the last reference it may block while running requests stop (at most 10 s,
        plus 5 s for a running browser sign-in). */
    OQ_API void ReleaseApi (OqApi* api);

    /** Makes the assistant for one plug-in instance, on the message thread. Before it
        returns it already calls client->applySettings with the default settings.
        Returns null when api is null or no longer alive. */
    OQ_API AssistantServer* CreateAssistantServer (OqApi* api,
                                                   const char* productId,
                                                   const char* datasetUserId,
                                                   const char* parameterSchemaJson,
                                                   const char* systemMessage,
                                                   const char* defaultSettingsJson,
                                                   void (*freeString) (void*),
                                                   AssistantClient* client);

    /** Detaches the client at once (a client call running on another thread finishes
        first) and releases the server. A null server is ignored. Any thread. On the
        message thread, outside a call from the library, the server is gone when it
        returns; otherwise it goes on the message thread's next turn. */
    OQ_API void ReleaseAssistantServer (AssistantServer* server);

#if defined(__linux__)
    /** Linux stand-in for the host's message loop. Call it on the message thread: it
        handles everything pending for the library (posted calls, timers, window events);
        when nothing was pending it waits at most timeoutMs for work. Returns the number
        of events handled, or -1 off the message thread or when the library has no
        message loop (before the first CreateApi, or after the last API object is gone
        and its deferred shutdown has run). */
    OQ_API int OqPumpMessages (int timeoutMs);

    /** Writes up to capacity file descriptors that a poll-based host loop watches for
        readability, calling OqPumpMessages when one is ready. Returns how many the
        library has (which may exceed capacity); fds may be null when capacity is 0. */
    OQ_API int OqGetMessageFds (int* fds, int capacity);
#endif
}

} // namespace oq
