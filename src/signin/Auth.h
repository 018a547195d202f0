#pragma once

#include "assistant/OrderedListenerList.h"
#include "service/RequestScheduler.h"
#include "signin/AuthCallbackServer.h"
#include "signin/Session.h"
#include "signin/SessionFile.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace oq
{

/** One caller waiting for the renewal of the session that it was made for. */
struct RefreshWaiter
{
    std::function<void (std::shared_ptr<Session>)> onSession;
    std::function<void (const juce::String& reason, bool fatal)> onError;
    std::shared_ptr<Session> renewedFrom;
};

/** The user's account sign-in for one OqApi: the current session, mirrored in the
    session file that every instance of the user shares, the sign-in state, the last
    error text, the browser sign-in, the bearer header and its renewal.

    Made with std::make_shared on the message thread. Everything runs on the message
    thread except getState, getUsername and getEnvironment, which any thread may call.
*/
class Auth : public std::enable_shared_from_this<Auth>,
             public juce::Timer
{
public:
    enum class State
    {
        signedOut = 0,
        signingIn = 1,
        signedIn = 2,
        signingOut = 3
    };

    /** Told about every change; called on the message thread in registration order. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The state may have changed: re-read getState and getUsername. */
        virtual void authStateChanged() {}

        /** The error text may have changed: re-read getLastError. */
        virtual void authErrorChanged() {}

        /** The session was dropped because the service no longer accepts it. */
        virtual void authSessionLost (const juce::String& reason) { juce::ignoreUnused (reason); }
    };

    /** Reads the session file of the environment and starts watching it. */
    Auth (std::shared_ptr<RequestScheduler> scheduler,
          const juce::String& signInUrl,
          const juce::String& clientId,
          const juce::String& environment);

    /** A null listener or one already registered is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

    /** Any thread. */
    State getState() const;

    /** The signed-in user's name, empty when signed out. Any thread. */
    juce::String getUsername() const;

    /** The current session, or null; valid until the session next changes. */
    const Session* getSession() const { return session.get(); }

    const juce::String& getLastError() const { return lastError; }

    /** The environment name given at construction; any thread. */
    const juce::String& getEnvironment() const { return environment; }

    /** Empties the error text and tells the listeners, also when it was empty. */
    void clearError();

    /** Starts a browser sign-in; refused with an error text unless signed out. */
    void signIn();

    /** Asks a running browser sign-in to stop; its outcome still arrives later. */
    void cancelSignIn();

    /** Drops the session and deletes the session file, which signs out every instance.
        With showSigningOut the state is signingOut until the next message-loop turn. */
    void signOut (bool showSigningOut);

    /** Later, on the message thread, calls exactly one of the two: onHeader with the
        complete "Authorization: Bearer ...\r\n" line (after a renewal when the token is
        about to expire), or onError with a reason. */
    void onceAuthenticated (std::function<void (const juce::String& header)> onHeader,
                            std::function<void (const juce::String& reason)> onError);

    /** Forces a renewal of the session: later onDone, or onError with a reason. Signed
        out, or when the renewal cannot be queued, onError is called inside this call. */
    void reauthenticate (std::function<void()> onDone,
                         std::function<void (const juce::String& reason)> onError);

    /** Drops the session for the given reason, a sentence for the user that becomes the
        error text, and tells the listeners. */
    void invalidateSession (const juce::String& reason);

    /** The 3000 ms poll of the session file. */
    void timerCallback() override;

private:
    std::shared_ptr<RequestScheduler> scheduler;
    juce::URL signInUrl;
    juce::String clientId;
    juce::String environment;
    juce::File sessionFile; // empty for an environment name that cannot name a file
    std::unique_ptr<AuthCallbackServer> callbackServer;
    std::atomic<bool> isSigningIn { false };
    std::atomic<bool> isSigningOut { false };
    std::vector<RefreshWaiter> refreshWaiters; // in queue order, one renewal per session they name
    std::shared_ptr<Session> session;
    mutable std::mutex sessionLock;
    juce::String lastError;
    OrderedListenerList<Listener> listeners;
    SessionFileStamp sessionFileStamp;
    bool lastSaveFailed = false;

    void loadSession();
    void saveSession();
    void setAsideCorruptSession (const juce::String& whyNot);
    void reloadSession();
    void setSession (std::shared_ptr<Session> newSession);
    void notifyStateChanged();
    void notifyErrorChanged();
    void handleSignInOutcome (const SignInOutcome& outcome);
    void refreshSession (const std::shared_ptr<Session>& renewedFrom,
                         std::function<void (std::shared_ptr<Session>)> onSession,
                         std::function<void (const juce::String&, bool)> onError);
    void finishRefresh (const std::shared_ptr<Session>& renewedFrom, std::shared_ptr<Session> renewed,
                        const juce::String& reason, bool fatal);
    bool isRenewing (const std::shared_ptr<Session>& renewedFrom) const;
    void renewThen (std::function<void (const juce::String& header)> onRenewed,
                    std::function<void (const juce::String& reason)> onError);
    void adoptRenewedSession (const std::shared_ptr<Session>& renewed, const std::shared_ptr<Session>& renewedFrom);
    bool fileHoldsSessionOf (const juce::String& refreshToken) const;
    SessionFileStamp currentStamp() const;

    JUCE_DECLARE_NON_COPYABLE (Auth)
};

} // namespace oq
