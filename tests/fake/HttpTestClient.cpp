/*
 * Turns a request description into a libcurl transfer and gathers the reply through two callbacks
 * that append to the result. Each call has its own handle and header list, so parallel calls share
 * only the one-time global setup. A failed transfer is reported in `code`, not thrown.
 */
#include "HttpTestClient.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace oqfake::test
{

HttpCall HttpCall::get (std::string url)
{
    HttpCall call;
    call.url = std::move (url);
    return call;
}

HttpCall HttpCall::withBody (std::string method, std::string url, std::string body, std::string contentType)
{
    HttpCall call;
    call.method = std::move (method);
    call.url = std::move (url);
    call.body = std::move (body);
    // Kept apart from the text, so that an empty body is still sent as a body of zero bytes.
    call.hasBody = true;

    if (! contentType.empty())
        call.headers.push_back ("Content-Type: " + contentType);

    return call;
}

HttpCall& HttpCall::header (std::string line)
{
    headers.push_back (std::move (line));
    return *this;
}

bool HttpResult::hasHeaderLine (const std::string& line) const
{
    return std::find (headerLines.begin(), headerLines.end(), line) != headerLines.end();
}

std::string HttpResult::headerValue (const std::string& name) const
{
    const auto prefix = name + ": ";

    // Searches from the back because the lines of several replies can pile up, for instance after
    // a redirect. The match is case-sensitive and expects one space: "Location" finds "Location:
    // /a" and returns "/a".
    for (auto line = headerLines.rbegin(); line != headerLines.rend(); ++line)
        if (line->rfind (prefix, 0) == 0)
            return line->substr (prefix.size());

    return {};
}

Json HttpResult::json() const
{
    return Json::parse (body).value_or (Json());
}

static size_t appendBody (char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*> (target)->append (data, size * count);
    // libcurl aborts the transfer when a callback returns anything but the size it was given.
    return size * count;
}

static size_t appendHeaderLine (char* data, size_t size, size_t count, void* target)
{
    std::string line (data, size * count);

    // libcurl passes one header line at a time with its line ending. The blank line that closes a
    // header block becomes empty here and is left out.
    while (! line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();

    if (! line.empty())
        static_cast<std::vector<std::string>*> (target)->push_back (line);

    return size * count;
}

HttpResult perform (const HttpCall& call)
{
    static std::once_flag curlInitialised;
    // Requests may start on several threads at once; call_once makes the first run the setup and
    // the others wait for it.
    std::call_once (curlInitialised, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> handle (curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headers (nullptr, curl_slist_free_all);

    // curl_slist_append copies the text and returns the head of the list, so ownership is released
    // to it and taken back each time.
    for (auto& line : call.headers)
        headers.reset (curl_slist_append (headers.release(), line.c_str()));

    HttpResult result;
    auto* curl = handle.get();
    curl_easy_setopt (curl, CURLOPT_URL, call.url.c_str());
    // Bypasses any proxy named in the environment, so loopback requests go straight to the server.
    curl_easy_setopt (curl, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for timeouts, which does not work well with several
    // threads.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    // Replaces only the method word; whether a body is sent depends on the POSTFIELDS options
    // below.
    curl_easy_setopt (curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, static_cast<long> (call.timeout.count()));
    curl_easy_setopt (curl, CURLOPT_EXPECT_100_TIMEOUT_MS, static_cast<long> (call.expectContinueTimeout.count()));
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, call.followRedirects ? 1L : 0L);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, appendHeaderLine);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &result.headerLines);

    if (call.hasBody)
    {
        // libcurl keeps this pointer without copying, which holds because `call` outlives the
        // transfer. The explicit size lets zero bytes through.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, call.body.data());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (call.body.size()));
    }

    const auto started = std::chrono::steady_clock::now();
    result.code = curl_easy_perform (curl);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started);
    // The status stays 0 when no reply arrived.
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

} // namespace oqfake::test
