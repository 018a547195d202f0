/*
 * Serves one fixed HTML page for GET "/account", answers 405 to other methods on that path, and
 * returns nullopt for other paths, which leaves the request to the caller.
 */
#include "AccountPage.h"

namespace oqfake
{

std::optional<Reply> accountPage (const std::string& method, const std::string& path)
{
    if (path != "/account")
        return std::nullopt;

    if (method != "GET")
        return Reply::error (405, "method not allowed");

    return Reply::raw (200,
                       "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>My Account</title></head>\n"
                       "<body style=\"background-color: rgb(26, 26, 26); color: rgb(166, 239, 163); font-family: sans-serif\">\n"
                       "<h1>My Account</h1>\n<p>The account page of the fake services.</p>\n</body>\n</html>\n",
                       "text/html; charset=utf-8");
}

} // namespace oqfake
