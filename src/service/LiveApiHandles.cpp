/*
 * Tracks which OqApi pointers are live. Each live object holds the host's reference to itself in
 * keepAlive, a cycle that only release breaks. One mutex guards both the set and that member, so
 * find and release cannot overlap.
 */
#include "service/LiveApiHandles.h"

#include "service/OqApi.h"

#include <mutex>
#include <unordered_set>

namespace oq::LiveApiHandles
{
namespace
{
    struct Registry
    {
        std::mutex mutex;
        std::unordered_set<OqApi*> handles;
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }
} // namespace

OqApi* add (std::shared_ptr<OqApi> api)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);
    auto* handle = api.get();
    handle->keepAlive = std::move (api);
    r.handles.insert (handle);
    return handle;
}

std::shared_ptr<OqApi> find (OqApi* handle)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);
    // The set compares pointer values only; handle is dereferenced once it is known to be live.
    return r.handles.count (handle) != 0 ? handle->keepAlive : nullptr;
}

std::shared_ptr<OqApi> release (OqApi* handle)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);

    if (r.handles.erase (handle) == 0)
        return nullptr;

    // The reference leaves with the return value, so if it is the last one, the destructor runs
    // after the mutex is unlocked.
    return std::move (handle->keepAlive);
}

} // namespace oq::LiveApiHandles
