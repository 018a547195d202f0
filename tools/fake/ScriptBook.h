#pragma once

#include "Reply.h"
#include "Route.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace oqfake
{

/** How many matching requests a script answers. */
struct Times
{
    static constexpr int forever = -1;
    int count = 1;

    static Times once() { return { 1 }; }
    static Times next (int n) { return { n }; }
    static Times always() { return { forever }; }
};

/** Scripted replies that take precedence over the service behaviour.

    Scripts are tried in the order they were added; the first one that matches the request
    and still has uses answers it. Thread-safe.
*/
class ScriptBook
{
public:
    using Responder = std::function<Reply (const RecordedRequest&)>;

    void add (Route route, Responder responder, Times times);

    /** The reply of the first matching script with uses left, using one of them. */
    std::optional<Reply> take (const RecordedRequest& request);

    /** Scripts that still have uses (forever ones included). */
    std::size_t pending() const;

    void clear();

private:
    struct Script
    {
        Route route;
        Responder responder;
        int usesLeft;
    };

    mutable std::mutex lock;
    std::vector<Script> scripts;
};

} // namespace oqfake
