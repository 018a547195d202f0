/*
 * Ties the host pump helpers to the library's own pumpMessages while one GUI share is held.
 */
#include "HostMessageThread.h"

#include "HostPump.h"
#include "platform/HostLoop.h"

namespace oqbench
{

HostMessageThread::HostMessageThread()
    : guiShare (GuiLifetimeHolder::get())
{
}

HostMessageThread::~HostMessageThread()
{
    // Reset by hand, since the member would otherwise outlive the pumping below.
    guiShare.reset();
    oqhost::pumpUntilShutDown (&oq::platform::pumpMessages);
}

bool HostMessageThread::pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return oqhost::pumpUntil (&oq::platform::pumpMessages, condition, timeoutMs);
}

} // namespace oqbench
