#pragma once

#include "Reply.h"

#include <optional>
#include <string>

namespace oqfake
{

/** The account service's web page, for a browser: GET "/account" (below the base path)
    answers a small HTML page, without a bearer token. Other paths: empty. */
std::optional<Reply> accountPage (const std::string& method, const std::string& path);

} // namespace oqfake
