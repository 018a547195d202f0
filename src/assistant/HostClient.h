#pragma once

#include <liboq.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace oq
{

/** The server's one way to the host's AssistantClient.

    Every call takes the client lock, which is recursive so that the host may call back
    into the library from inside a call; skips the call once the client is detached (a
    reading call then yields void); passes texts as UTF-8 that are valid only during the
    call; and copies a returned text and hands it to freeString before the lock is let
    go. Any thread.
*/
class HostClient
{
public:
    /** client may be null (every call is then skipped); so may freeString (returned
        texts are then not released). */
    HostClient (AssistantClient* client, void (*freeString) (void*));

    /** getCurrentSettings, parsed: void without client, for null or for text that does
        not parse. */
    juce::var getCurrentSettings();

    /** getPresetList, parsed like getCurrentSettings. */
    juce::var getPresetList();

    /** applySettings with the settings as multi-line JSON. */
    void applySettings (const juce::var& settings, bool isReset);

    void loadPreset (const juce::String& presetId);

    void assistantVisibilityChanged();

    /** Clears the client under the lock: a call running on another thread finishes
        first, and no call reaches the host afterwards. */
    void detach();

    /** True while the calling thread holds the client lock, i.e. is inside a call to
        the host (or inside detach). */
    bool isHeldByCurrentThread() const;

private:
    class ScopedLock
    {
    public:
        explicit ScopedLock (HostClient& owner);
        ~ScopedLock();

    private:
        HostClient& owner;
    };

    juce::var readJson (const char* (AssistantClient::*read)());

    std::recursive_mutex lock;
    std::atomic<std::thread::id> lockOwner {};
    int lockDepth = 0;
    AssistantClient* client;
    void (*const freeString) (void*);

    JUCE_DECLARE_NON_COPYABLE (HostClient)
};

} // namespace oq
