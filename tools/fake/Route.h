#pragma once

#include "RecordedRequest.h"

#include <string>

namespace oqfake
{

/** A method and a path pattern that requests are matched against.

    The pattern is compared with the request's path (the target without its query). A "*"
    matches any run of characters within one path segment (no '/'); a pattern that does not
    start with '/' matches the end of the path at a segment boundary, so "models" matches
    both "/models" and "/v1/models". An empty method matches every method.
*/
struct Route
{
    std::string method;
    std::string pathPattern;

    static Route any() { return {}; }
    static Route get (std::string pattern) { return { "GET", std::move (pattern) }; }
    static Route post (std::string pattern) { return { "POST", std::move (pattern) }; }
    static Route put (std::string pattern) { return { "PUT", std::move (pattern) }; }
    static Route patch (std::string pattern) { return { "PATCH", std::move (pattern) }; }
    static Route anyMethod (std::string pattern) { return { "", std::move (pattern) }; }

    bool matches (const RecordedRequest& request) const;
    bool matches (const std::string& requestMethod, const std::string& path) const;
};

} // namespace oqfake
