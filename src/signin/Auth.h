#pragma once

#include "service/RequestScheduler.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace oq
{

/** The user's account sign-in for one OqApi. Message thread, unless a member says
    otherwise.

    This build holds no session yet: it is always signed out, and every request for a
    bearer header fails with "Logged out".
*/
class Auth : public std::enable_shared_from_this<Auth>
{
public:
    enum class State
    {
        signedOut = 0,
        signingIn = 1,
        signedIn = 2,
        signingOut = 3
    };

    Auth (std::shared_ptr<RequestScheduler> scheduler,
          const juce::String& signInUrl,
          const juce::String& clientId,
          const juce::String& environment);

    /** Any thread. */
    State getState() const;

    /** The environment name given at construction; any thread. */
    const juce::String& getEnvironment() const { return environment; }

    /** Later, on the message thread, calls exactly one of the two: onHeader with the
        complete "Authorization: Bearer ..." line, or onError with a reason. */
    void onceAuthenticated (std::function<void (const juce::String& header)> onHeader,
                            std::function<void (const juce::String& reason)> onError);

    /** Forces a renewal of the session: later onDone, or onError with a reason (at once
        when signed out). */
    void reauthenticate (std::function<void()> onDone,
                         std::function<void (const juce::String& reason)> onError);

    /** Drops the session for the given reason and tells the listeners. */
    void invalidateSession (const juce::String& reason);

private:
    std::shared_ptr<RequestScheduler> scheduler;
    juce::URL signInUrl;
    juce::String clientId;
    juce::String environment;
};

} // namespace oq
