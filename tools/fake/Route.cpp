/*
 * Decides whether a request fits a route: the method must be equal, then a recursive glob checks
 * the path.
 */
#include "Route.h"

namespace oqfake
{

static bool globMatches (const char* pattern, const char* text)
{
    if (*pattern == '\0')
        return *text == '\0';

    if (*pattern == '*')
    {
        for (const char* rest = text;; ++rest)
        {
            if (globMatches (pattern + 1, rest))
                return true;

            if (*rest == '\0' || *rest == '/')
                return false;
        }
    }

    return *pattern == *text && globMatches (pattern + 1, text + 1);
}

bool Route::matches (const RecordedRequest& request) const
{
    return matches (request.method, request.path());
}

bool Route::matches (const std::string& requestMethod, const std::string& path) const
{
    if (! method.empty() && method != requestMethod)
        return false;

    if (pathPattern.empty())
        return true;

    if (pathPattern.front() == '/')
        return globMatches (pathPattern.c_str(), path.c_str());

    // For "/v1/models" this tries "v1/models", then "models".
    for (size_t slash = path.find ('/'); slash != std::string::npos; slash = path.find ('/', slash + 1))
        if (globMatches (pathPattern.c_str(), path.c_str() + slash + 1))
            return true;

    return false;
}

} // namespace oqfake
