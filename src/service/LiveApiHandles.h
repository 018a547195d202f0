#pragma once

#include <memory>

namespace oq
{

class OqApi;

/** The process-wide set of handles that the host holds: made by CreateApi and not yet
    released. It lets the entry points refuse a null, unknown or released handle instead
    of touching freed memory. Any thread.
*/
namespace LiveApiHandles
{
    /** Takes the host's reference to a new object and returns its handle. */
    OqApi* add (std::shared_ptr<OqApi> api);

    /** A strong reference to a live handle's object, or null. */
    std::shared_ptr<OqApi> find (OqApi* handle);

    /** Removes a live handle and returns the host's reference, or null. */
    std::shared_ptr<OqApi> release (OqApi* handle);
} // namespace LiveApiHandles

} // namespace oq
