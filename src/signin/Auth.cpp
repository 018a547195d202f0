#include "signin/Auth.h"

namespace oq
{

Auth::Auth (std::shared_ptr<RequestScheduler> requestScheduler,
            const juce::String& signInUrlText,
            const juce::String& clientIdentifier,
            const juce::String& environmentName)
    : scheduler (std::move (requestScheduler)),
      signInUrl (signInUrlText),
      clientId (clientIdentifier),
      environment (environmentName)
{
}

Auth::State Auth::getState() const
{
    return State::signedOut;
}

void Auth::onceAuthenticated (std::function<void (const juce::String&)>,
                              std::function<void (const juce::String&)> onError)
{
    juce::MessageManager::callAsync ([onError = std::move (onError)] { onError ("Logged out"); });
}

void Auth::reauthenticate (std::function<void()>, std::function<void (const juce::String&)> onError)
{
    onError ("signed out");
}

void Auth::invalidateSession (const juce::String&)
{
}

} // namespace oq
