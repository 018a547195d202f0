#pragma once

#include "service/RAIIJuceGUI.h"

#include <functional>
#include <memory>

namespace oqbench
{

/** Makes the calling thread the library's message thread for as long as the object
    lives, as a host does: a share of JUCE's GUI layer, pumped through the library's own
    host loop. The destructor lets the share go and pumps until the deferred shutdown has
    run. Create, use and destroy it on one thread.
*/
class HostMessageThread
{
public:
    HostMessageThread();
    ~HostMessageThread();

    HostMessageThread (const HostMessageThread&) = delete;
    HostMessageThread& operator= (const HostMessageThread&) = delete;

    /** Pumps until condition holds or timeoutMs has passed; returns whether it holds. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

private:
    std::shared_ptr<RAIIJuceGUI> guiShare;
};

} // namespace oqbench
