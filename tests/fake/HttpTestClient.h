#pragma once

#include "FakeJson.h"

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

namespace oqfake::test
{

/** One request made with libcurl, as the tests describe it. */
struct HttpCall
{
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;   ///< "Name: value" lines
    std::string body;
    bool hasBody = false;
    bool followRedirects = false;
    std::chrono::milliseconds timeout { 10000 };
    std::chrono::milliseconds expectContinueTimeout { 1000 };   ///< curl's own default

    static HttpCall get (std::string url);
    static HttpCall withBody (std::string method, std::string url, std::string body, std::string contentType = "application/json");
    HttpCall& header (std::string line);
};

struct HttpResult
{
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::vector<std::string> headerLines;   ///< as received, the status lines included, without CRLF
    std::chrono::milliseconds elapsed { 0 };

    bool hasHeaderLine (const std::string& line) const;

    /** The value of the last header line of that name (as sent, e.g. "Location"), or "". */
    std::string headerValue (const std::string& name) const;

    /** The body parsed as JSON; null when it does not parse. */
    Json json() const;
};

/** Performs the call on a fresh handle (one connection per request). Safe from any thread. */
HttpResult perform (const HttpCall& call);

} // namespace oqfake::test
