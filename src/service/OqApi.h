#pragma once

#include "service/ModelCache.h"
#include "service/RAIIJuceGUI.h"
#include "service/RequestScheduler.h"
#include "signin/Auth.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace oq
{

/** The web-service client behind the host's handle. Made only through CreateApi; it
    keeps itself alive through keepAlive until ReleaseApi, and every assistant server
    made from it holds a further reference. Message thread.
*/
class OqApi : public std::enable_shared_from_this<OqApi>
{
public:
    /** The five configuration strings in ApiConfig order. */
    struct Settings
    {
        juce::String assistantApiUrl, accountApiUrl, signInUrl, clientId, environment;
    };

    explicit OqApi (const Settings& settings);

    /** Stops the scheduler first (at most 10000 ms), then releases the members in
        reverse order; the GUI share goes last. */
    ~OqApi();

    /** Never null while the object lives. */
    Auth* getAuth() const { return auth.get(); }

    const std::shared_ptr<RAIIJuceGUI> guiGuard;
    const std::shared_ptr<RequestScheduler> scheduler;
    const juce::String accountApiUrl;
    const juce::String assistantApiUrl;
    const std::shared_ptr<Auth> auth;

    /** The models received so far; never null. */
    const std::shared_ptr<ModelCache> modelCache;

    /** The host's reference: set by CreateApi, cleared by ReleaseApi. */
    std::shared_ptr<OqApi> keepAlive;

private:
    JUCE_DECLARE_NON_COPYABLE (OqApi)
};

} // namespace oq
