#pragma once

#include "service/RequestScheduler.h"
#include "signin/Session.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace oq
{

/** What one refresh-token grant gave: a session, or a reason and whether the service
    rejected the refresh token or the client itself (fatal). */
struct RenewalResult
{
    std::shared_ptr<Session> session;
    juce::String reason;
    bool fatal = false;
};

/** Posts the refresh-token grant to the token endpoint below signInUrl and reads the
    answer. A new refresh token in the answer replaces the one sent; without one the sent
    token is kept. Runs on a scheduler worker; touches nothing but its arguments. */
RenewalResult renewSession (RequestScheduler::RequestContext& context,
                            const juce::URL& signInUrl,
                            const juce::String& clientId,
                            const juce::String& refreshToken);

} // namespace oq
