#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oqfake
{

using Header = std::pair<std::string, std::string>;
using Clock = std::chrono::steady_clock;

/** One request exactly as it arrived on the wire. */
struct RecordedRequest
{
    std::string method;
    std::string target;                 ///< path and query as sent, not unescaped
    std::string version;                ///< e.g. "HTTP/1.1"
    std::vector<Header> headers;        ///< wire order, names and values as sent
    std::string body;                   ///< raw bytes, de-chunked when sent chunked
    int connectionId = 0;
    Clock::time_point arrivedAt;

    /** The target up to the first '?'. */
    std::string path() const;

    /** The text after the first '?', or "". */
    std::string query() const;

    /** The raw value of the first `name=` pair of the query, if any. */
    std::optional<std::string> queryValue (const std::string& name) const;

    /** The first header of that name (compared without case), if any. */
    std::optional<std::string> header (const std::string& name) const;

    /** The names of all headers, in wire order. */
    std::vector<std::string> headerNames() const;

    /** The token of an "Authorization: Bearer <token>" header, or "". */
    std::string bearerToken() const;
};

/** Case-insensitive ASCII comparison, as header names need. */
bool equalsIgnoringCase (const std::string& a, const std::string& b);

/** Decodes an application/x-www-form-urlencoded body into name/value pairs, in order. */
std::vector<std::pair<std::string, std::string>> decodeForm (const std::string& body);

/** Percent-decodes `text`; '+' becomes a blank when `plusIsSpace`. */
std::string percentDecode (const std::string& text, bool plusIsSpace);

/** Percent-encodes every byte but letters, digits and "-._~" (upper-case hex); a blank becomes '+' when `spaceAsPlus`. */
std::string percentEncode (const std::string& text, bool spaceAsPlus);

} // namespace oqfake
