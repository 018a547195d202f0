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

/** Decodes a whole chunked body from `raw` into `body`, trailers skipped. */
ChunkedBody decodeChunkedBody (const std::string& raw, std::string& body);

/** The status line and headers of `reply`, with the blank line. */
std::string formatReplyHead (const Reply& reply);

/** The bytes sent after the head: the body, chunk-encoded when the reply asks, cut short for the cut-off endings. */
std::string formatReplyPayload (const Reply& reply);

} // namespace oqfake
