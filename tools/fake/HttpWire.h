#pragma once

#include "RecordedRequest.h"
#include "Reply.h"

#include <optional>
#include <string>

namespace oqfake
{

/** Parses a request line and header lines (the text before the blank line). */
std::optional<RecordedRequest> parseRequestHead (const std::string& head);

enum class ChunkedBody
{
    incomplete,
    complete,
    malformed
};

/** Decodes a whole chunked body from `raw` into `body`, trailers skipped; once complete,
    `consumed` is the length of the encoded body in `raw`. */
ChunkedBody decodeChunkedBody (const std::string& raw, std::string& body, std::size_t& consumed);

/** The status line and headers of `reply`, with the blank line; unless the reply names its
    own, a "Connection" header that keeps the connection open or closes it. */
std::string formatReplyHead (const Reply& reply, bool keepOpen);

/** True when the connection may carry the next request after `reply` to `request`:
    HTTP/1.1, neither side asked to close, and the reply ends where its framing says. */
bool keepsConnectionOpen (const RecordedRequest& request, const Reply& reply);

/** The bytes sent after the head: the body, chunk-encoded when the reply asks, cut short for the cut-off endings. */
std::string formatReplyPayload (const Reply& reply);

} // namespace oqfake
