/*
 * Holds the user's session and keeps it in step with a session file that other instances may
 * change as well. A request asks onceAuthenticated for a bearer header; a session due for renewal
 * goes through renewThen and refreshSession to a scheduled renewal, and finishRefresh answers
 * those waiting for it. A timer compares the file's stamp with the last one noted and reloads on a
 * difference, so code that writes the file must note the new stamp. Session objects are compared
 * by pointer to tell whether a renewal still belongs to the session held.
 */
#include "signin/Auth.h"

#include "signin/SessionRenewal.h"

#include <algorithm>
#include <iterator>

namespace oq
{
namespace
{
    constexpr int pollPeriodMs = 3000;
    constexpr int callbackReadBufferSize = 256;

    juce::String bearerHeader (const Session& session)
    {
        // The line carries its own CRLF because sendWithHeader appends the Content-Type line
        // directly to it.
        return "Authorization: Bearer " + session.access_token + "\r\n";
    }

    juce::File sessionFileFor (const juce::String& environment)
    {
        // Without a path this is an empty juce::File: loadSession then finds nothing to read, and
        // saveSession counts it as a failed save.
        return getSessionFile (environment).value_or (juce::File());
    }
} // namespace

Auth::Auth (std::shared_ptr<RequestScheduler> requestScheduler,
            const juce::String& signInUrlText,
            const juce::String& clientIdentifier,
            const juce::String& environmentName)
    : scheduler (std::move (requestScheduler)),
      signInUrl (signInUrlText),
      clientId (clientIdentifier),
      environment (environmentName),
      sessionFile (sessionFileFor (environmentName))
{
    loadSession();
    // Noted after the load, since setting aside a corrupt file may itself change what the stamp
    // describes.
    sessionFileStamp = currentStamp();
    startTimer (pollPeriodMs);
}

//==============================================================================
void Auth::addListener (Listener* listener)
{
    listeners.add (listener);
}

void Auth::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

Auth::State Auth::getState() const
{
    const std::lock_guard<std::mutex> lock (sessionLock);

    // A held session outranks both flags, so the flags matter only while there is none.
    if (session != nullptr)
        return State::signedIn;

    if (isSigningIn)
        return State::signingIn;

    return isSigningOut ? State::signingOut : State::signedOut;
}

juce::String Auth::getUsername() const
{
    const std::lock_guard<std::mutex> lock (sessionLock);
    return session != nullptr ? session->username : juce::String();
}

void Auth::clearError()
{
    lastError.clear();
    notifyErrorChanged();
}

void Auth::notifyStateChanged()
{
    listeners.call ([] (Listener& l) { l.authStateChanged(); });
}

void Auth::notifyErrorChanged()
{
    listeners.call ([] (Listener& l) { l.authErrorChanged(); });
}

void Auth::setSession (std::shared_ptr<Session> newSession)
{
    {
        const std::lock_guard<std::mutex> lock (sessionLock);
        std::swap (session, newSession);
    }

    newSession.reset(); // the old session goes outside the lock
    // Called after the lock is released: a listener that asks for getState takes the same
    // std::mutex, which is not recursive, and would deadlock.
    notifyStateChanged();
}

//==============================================================================
void Auth::signIn()
{
    // This also refuses a sign-in during signingOut, whose deferred step would otherwise clear the
    // new session.
    if (getState() != State::signedOut)
    {
        lastError = "Already signed-in or signin in progress";
        notifyErrorChanged();
        return;
    }

    if (lastError.isNotEmpty())
    {
        lastError.clear();
        notifyErrorChanged();
    }

    isSigningIn = true;

    callbackServer = std::make_unique<AuthCallbackServer> (
        signInUrl, clientId,
        [weakAuth = weak_from_this()] (const SignInOutcome& outcome)
        {
            // The weak reference lets an outcome that arrives after this object is gone be
            // dropped.
            if (auto auth = weakAuth.lock())
                auth->handleSignInOutcome (outcome);
        },
        callbackReadBufferSize);

    notifyStateChanged();
}

void Auth::handleSignInOutcome (const SignInOutcome& outcome)
{
    // While the server exists timerCallback does not poll, so dropping it lets the file be watched
    // again.
    callbackServer.reset();
    isSigningIn = false;

    if (outcome.session != nullptr)
    {
        // The session must be set first, because saveSession writes whatever the member holds and
        // would delete the file if it were still null.
        setSession (outcome.session);
        saveSession();
        return;
    }

    notifyStateChanged();

    // A sign-in the user cancelled changes the state but reports no error.
    if (! outcome.cancelled)
    {
        lastError = outcome.message;
        notifyErrorChanged();
    }
}

void Auth::cancelSignIn()
{
    // This only passes the request on; the state stays signingIn until handleSignInOutcome runs.
    if (getState() == State::signingIn && callbackServer != nullptr)
        callbackServer->cancel();
}

void Auth::signOut (bool showSigningOut)
{
    setSession (nullptr);
    // With the session now null, saving means deleting the file, which is how other instances
    // learn of the sign-out.
    saveSession();

    if (! showSigningOut)
    {
        notifyStateChanged();
        return;
    }

    isSigningOut = true;
    notifyStateChanged();

    // Finishing in a later message-loop turn gives listeners a chance to show signingOut before it
    // ends.
    juce::MessageManager::callAsync ([weakAuth = weak_from_this()]
    {
        if (auto auth = weakAuth.lock())
        {
            // Cleared before setSession notifies, so that listeners already read signedOut.
            auth->isSigningOut = false;
            auth->setSession (nullptr);
            auth->saveSession();
            auth->notifyStateChanged();
        }
    });
}

//==============================================================================
void Auth::loadSession()
{
    if (! sessionFile.existsAsFile())
        return;

    juce::String whyNot;
    const auto text = readSessionFileText (sessionFile, whyNot);

    if (auto loaded = text.has_value() ? Session::parse (*text, whyNot) : nullptr)
    {
        // Assigned directly rather than through setSession: the constructor calls this before a
        // listener can be added.
        const std::lock_guard<std::mutex> lock (sessionLock);
        session = std::move (loaded);
    }
    else
    {
        setAsideCorruptSession (whyNot);
    }
}

void Auth::saveSession()
{
    if (session != nullptr)
    {
        // After a failed save the session lives on in memory, and the flag tells
        // adoptRenewedSession that the file is no guide to what is held here.
        lastSaveFailed = sessionFile == juce::File() || ! writeSessionFile (sessionFile, *session);

        if (lastSaveFailed)
        {
            lastError = describeSessionSaveFailure();
            notifyErrorChanged();
        }
    }
    else
    {
        lastSaveFailed = false;
        deleteSessionFile (sessionFile);
    }

    // Noting the stamp of our own write or deletion keeps the next tick from taking it for another
    // instance's change.
    sessionFileStamp = currentStamp();
}

void Auth::setAsideCorruptSession (const juce::String& whyNot)
{
    setAsideCorruptSessionFile (sessionFile);
    lastError = describeUnreadableSessionFile (whyNot);
    notifyErrorChanged();
}

SessionFileStamp Auth::currentStamp() const
{
    return readSessionFileStamp (sessionFile);
}

void Auth::timerCallback()
{
    // A renewal of a session no longer held (its user signed out) does not hold off
    // what another instance did meanwhile.
    if (callbackServer != nullptr || isSigningOut || (session != nullptr && isRenewing (session)))
        return;

    if (currentStamp() != sessionFileStamp)
        reloadSession();
}

void Auth::reloadSession()
{
    // Taken before the file is read: if it is written again during the read, the stored stamp is
    // already outdated and the next tick reloads.
    const auto stamp = currentStamp();

    if (! stamp.exists)
    {
        sessionFileStamp = stamp;

        // The file has gone, so a session still held here ends too; without one there is nothing
        // to announce.
        if (session != nullptr)
            setSession (nullptr);

        return;
    }

    juce::String whyNot;
    const auto text = readSessionFileText (sessionFile, whyNot);

    if (text.has_value() && ! isJsonText (*text))
        return; // perhaps half written: read again at the next tick

    auto loaded = text.has_value() ? Session::parse (*text, whyNot) : nullptr;
    // Stored only after the check for half-written text, whose early return must leave the old
    // stamp in place or the next tick would see no change.
    sessionFileStamp = stamp;

    if (loaded != nullptr)
    {
        lastSaveFailed = false;
        setSession (std::move (loaded));
        return;
    }

    setAsideCorruptSession (whyNot);

    if (session != nullptr)
        setSession (nullptr);
}

//==============================================================================
void Auth::onceAuthenticated (std::function<void (const juce::String&)> onHeader,
                              std::function<void (const juce::String&)> onError)
{
    if (session == nullptr)
    {
        notifyStateChanged();
        // The failure is posted, not called here, so the caller's function returns before its
        // callback runs.
        juce::MessageManager::callAsync ([onError = std::move (onError)] { onError ("Logged out"); });
        return;
    }

    if (! session->needsRefresh())
    {
        // The header is built now, so a sign-out before the posted call runs does not affect it.
        juce::MessageManager::callAsync ([onHeader = std::move (onHeader), header = bearerHeader (*session)]
                                         { onHeader (header); });
        return;
    }

    renewThen (std::move (onHeader), std::move (onError));
}

void Auth::reauthenticate (std::function<void()> onDone, std::function<void (const juce::String&)> onError)
{
    if (session == nullptr)
    {
        // Unlike in onceAuthenticated, this failure is reported before the call returns.
        onError ("signed out");
        return;
    }

    // needsRefresh is not asked: the server has refused the token, whatever the session says about
    // its own age.
    renewThen ([onDone = std::move (onDone)] (const juce::String&) { onDone(); }, std::move (onError));
}

void Auth::renewThen (std::function<void (const juce::String&)> onRenewed,
                      std::function<void (const juce::String&)> onError)
{
    const std::weak_ptr<Auth> weakAuth = weak_from_this();
    // Keeps the pointer to the session being renewed, so that later steps can tell whether it is
    // still the current one.
    const auto renewedFrom = session;

    refreshSession (
        renewedFrom,
        [weakAuth, renewedFrom, onRenewed = std::move (onRenewed)] (std::shared_ptr<Session> renewed)
        {
            juce::MessageManager::callAsync ([weakAuth, renewedFrom, renewed, onRenewed]
            {
                // Adoption comes before onRenewed because a retry calls onceAuthenticated, which
                // reads the session afresh. If this object has gone, the waiter still gets the
                // renewed header.
                if (auto auth = weakAuth.lock())
                    auth->adoptRenewedSession (renewed, renewedFrom);

                onRenewed (bearerHeader (*renewed));
            });
        },
        [weakAuth, renewedFrom, onError = std::move (onError)] (const juce::String& reason, bool fatal)
        {
            // Only once for all waiters, and never for a session that replaced this one.
            if (auto auth = weakAuth.lock(); auth != nullptr && fatal && auth->session == renewedFrom)
                auth->invalidateSession ("You have been signed out: the sign-in could not be renewed (" + reason
                                         + "). Please sign in again.");

            onError (reason);
        });
}

void Auth::adoptRenewedSession (const std::shared_ptr<Session>& renewed, const std::shared_ptr<Session>& renewedFrom)
{
    // Not after a sign-out or a sign-in of another user meanwhile, and not over a session
    // that another instance saved: the poll then brings that one in.
    if (session == nullptr || (session != renewedFrom && session != renewed))
        return;

    // Say session A is renewed to B for two waiters. The first finds A's refresh token in the
    // file, sets B and saves it; the second finds B's token there and passes by the last test.
    if (lastSaveFailed || fileHoldsSessionOf (renewedFrom->refresh_token) || fileHoldsSessionOf (renewed->refresh_token))
    {
        setSession (renewed);
        saveSession();
        return;
    }

    // Another instance saved a newer session or signed out: take that now rather than at
    // the next poll, so that a retry never resends the token that was just refused.
    reloadSession();
}

bool Auth::fileHoldsSessionOf (const juce::String& refreshToken) const
{
    if (! sessionFile.existsAsFile())
        return false;

    juce::String whyNot;
    const auto text = readSessionFileText (sessionFile, whyNot);
    const auto onDisk = text.has_value() ? Session::parse (*text, whyNot) : nullptr;
    // An unreadable file counts as ours, so adoptRenewedSession may overwrite it and
    // invalidateSession may delete it. A missing file does not count, since it may mean a sign-out
    // elsewhere.
    return onDisk == nullptr || onDisk->refresh_token == refreshToken;
}

bool Auth::isRenewing (const std::shared_ptr<Session>& renewedFrom) const
{
    // The waiters are the only record of a running renewal: it counts as running until
    // finishRefresh takes them out.
    return std::any_of (refreshWaiters.begin(), refreshWaiters.end(),
                        [&] (const RefreshWaiter& waiter) { return waiter.renewedFrom == renewedFrom; });
}

void Auth::refreshSession (const std::shared_ptr<Session>& renewedFrom,
                           std::function<void (std::shared_ptr<Session>)> onSession,
                           std::function<void (const juce::String&, bool)> onError)
{
    // Joins only a renewal of the same session: another user's would sign this one's
    // requests with the wrong account.
    const auto joins = isRenewing (renewedFrom);
    // Added after isRenewing was asked, or this waiter would find itself and no renewal would ever
    // start.
    refreshWaiters.push_back ({ std::move (onSession), std::move (onError), renewedFrom });

    if (joins)
        return;

    // The work carries copies of the address and client id and shares the old session, so it needs
    // nothing from this object while it runs.
    auto work = [weakAuth = weak_from_this(), url = signInUrl, id = clientId, renewedFrom]
                (RequestScheduler::RequestContext& context)
    {
        const auto result = renewSession (context, url, id, renewedFrom->refresh_token);

        // The result returns to the message thread before the waiter list is touched.
        juce::MessageManager::callAsync ([weakAuth, renewedFrom, result]
        {
            if (auto auth = weakAuth.lock())
                auth->finishRefresh (renewedFrom, result.session, result.reason, result.fatal);
        });
    };

    // When the work is not accepted, the waiter just added is answered at once. The failure is not
    // fatal, so the session is kept.
    if (! scheduler->schedule (std::move (work)))
        finishRefresh (renewedFrom, nullptr, "could not reach the login server to renew the sign-in", false);
}

void Auth::finishRefresh (const std::shared_ptr<Session>& renewedFrom,
                          std::shared_ptr<Session> renewed,
                          const juce::String& reason,
                          bool fatal)
{
    std::vector<RefreshWaiter> answered;
    // Moves the waiters of this renewal to the front in their order of arrival; those of other
    // sessions stay in the list.
    const auto firstOther = std::stable_partition (refreshWaiters.begin(), refreshWaiters.end(),
                                                   [&] (const RefreshWaiter& waiter) { return waiter.renewedFrom == renewedFrom; });
    std::move (refreshWaiters.begin(), firstOther, std::back_inserter (answered));
    refreshWaiters.erase (refreshWaiters.begin(), firstOther);

    // The answered waiters have already left the member list, so a callback may start another
    // renewal without disturbing this loop or joining the finished one.
    for (const auto& waiter : answered)
    {
        if (renewed != nullptr)
            waiter.onSession (renewed);
        else
            waiter.onError (reason, fatal);
    }
}

void Auth::invalidateSession (const juce::String& reason)
{
    // Kept because setSession clears the member, while the file check below still needs the old
    // refresh token.
    const auto dropped = session;

    // Called while the session is still held, so listeners can still ask for the username.
    listeners.call ([&reason] (Listener& l) { l.authSessionLost (reason); });
    setSession (nullptr);

    // Another instance may have saved a newer session meanwhile: keep it, and let the
    // next poll bring it in. Already signed out, there is no file of this one to delete.
    if (dropped != nullptr)
    {
        // saveSession deletes the file here, as the session is null by now.
        if (fileHoldsSessionOf (dropped->refresh_token))
            saveSession();
        else
            sessionFileStamp = {};
    }

    // The user must sign in again: the page they land on says why.
    lastError = reason;
    notifyErrorChanged();
    // setSession has already announced the change, but before lastError held the reason; this
    // repeats it with the reason in place.
    notifyStateChanged();
}

} // namespace oq
