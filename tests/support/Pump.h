#pragma once

#include "HostPump.h"
#include "platform/HostLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace oqtest
{

/** The host loop run in-process, on the calling (message) thread. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return oqhost::pumpUntil (&oq::platform::pumpMessages, condition, timeoutMs);
}

inline void pumpFor (int durationMs)
{
    oqhost::pumpFor (&oq::platform::pumpMessages, durationMs);
}

/** Runs the message loop until a marker posted now has run: everything posted before
    this call (a button's click, an editor's notifications) has run by then. */
inline bool pumpPosted (int timeoutMs = 10000)
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return pumpUntil ([done] { return *done; }, timeoutMs);
}

/** Until the deferred GUI shutdown has deleted the message manager. */
inline bool pumpUntilGuiShutDown (int timeoutMs = 10000)
{
    return pumpUntil ([] { return juce::MessageManager::getInstanceWithoutCreating() == nullptr; }, timeoutMs);
}

} // namespace oqtest
