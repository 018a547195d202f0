/*
 * Builds the members in declaration order, the scheduler before the Auth that takes it, and shuts
 * the scheduler down ahead of their release.
 */
#include "service/OqApi.h"

namespace oq
{
namespace
{
    constexpr int requestWorkerCount = 6;
    constexpr int shutdownTimeoutMs = 10000;
} // namespace

OqApi::OqApi (const Settings& settings)
    : guiGuard (GuiLifetimeHolder::get()),
      scheduler (std::make_shared<RequestScheduler> (requestWorkerCount)),
      accountApiUrl (settings.accountApiUrl),
      assistantApiUrl (settings.assistantApiUrl),
      auth (std::make_shared<Auth> (scheduler, settings.signInUrl, settings.clientId, settings.environment)),
      modelCache (std::make_shared<ModelCache> (*this))
{
}

OqApi::~OqApi()
{
    // Queued jobs are dropped and open streams cancelled; on a worker thread this returns without
    // waiting.
    scheduler->shutdown (shutdownTimeoutMs);
}

} // namespace oq
