/*
 * Turns buffered request text into a RecordedRequest and a Reply into the bytes to send, without
 * touching a socket. The chunked decoder can be called again with more data until the body is
 * whole. On the way out `keepsConnectionOpen` decides first, its result goes into the head, and
 * the payload follows, framed or cut according to the same reply.
 */
#include "HttpWire.h"

#include <cstdlib>
#include <sstream>

namespace oqfake
{

static std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");

    if (first == std::string::npos)
        return {};

    // For " a b" and a tab, `first` is 1 and the last kept character is at 3, so 3 characters
    // remain: "a b".
    return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}

std::optional<RecordedRequest> parseRequestHead (const std::string& head)
{
    RecordedRequest request;
    std::size_t lineStart = 0;
    bool firstLine = true;

    while (lineStart < head.size())
    {
        auto lineEnd = head.find ("\r\n", lineStart);

        if (lineEnd == std::string::npos)
            lineEnd = head.size();

        const auto line = head.substr (lineStart, lineEnd - lineStart);
        // After a last line without a line break this lies beyond the end, which ends the loop.
        lineStart = lineEnd + 2;

        if (firstLine)
        {
            // The first and the last blank split the line, so blanks in between stay in the
            // target. Fewer than two blanks reject the head.
            const auto firstSpace = line.find (' ');
            const auto lastSpace = line.rfind (' ');

            if (firstSpace == std::string::npos || lastSpace == firstSpace)
                return std::nullopt;

            request.method = line.substr (0, firstSpace);
            request.target = line.substr (firstSpace + 1, lastSpace - firstSpace - 1);
            request.version = line.substr (lastSpace + 1);
            firstLine = false;
            continue;
        }

        // The first colon separates: "Host: a:80" gives "Host" and "a:80". A line without a colon,
        // or with nothing before it, rejects the whole head.
        const auto colon = line.find (':');

        if (colon == std::string::npos || colon == 0)
            return std::nullopt;

        request.headers.emplace_back (line.substr (0, colon), trimmed (line.substr (colon + 1)));
    }

    // An empty head never had a request line.
    if (firstLine)
        return std::nullopt;

    return request;
}

ChunkedBody decodeChunkedBody (const std::string& raw, std::string& body, std::size_t& consumed)
{
    // Starts afresh on every call, so a body left half filled by an incomplete attempt is not
    // doubled. `consumed` is set only on completion.
    body.clear();
    std::size_t position = 0;

    for (;;)
    {
        const auto lineEnd = raw.find ("\r\n", position);

        if (lineEnd == std::string::npos)
            return ChunkedBody::incomplete;

        const auto sizeText = raw.substr (position, lineEnd - position);
        char* end = nullptr;
        const auto size = std::strtoul (sizeText.c_str(), &end, 16);

        // At least one digit must have been read, and an extension may follow: "1a;x=1" is a chunk
        // of 26 bytes.
        if (end == sizeText.c_str() || (*end != '\0' && *end != ';' && *end != ' '))
            return ChunkedBody::malformed;

        position = lineEnd + 2;

        if (size == 0)
        {
            // Trailer lines, then an empty line.
            for (;;)
            {
                const auto trailerEnd = raw.find ("\r\n", position);

                if (trailerEnd == std::string::npos)
                    return ChunkedBody::incomplete;

                // An empty line ends the trailers. For "0\r\n\r\n" the position is 3 here and 5
                // bytes are consumed.
                if (trailerEnd == position)
                {
                    consumed = position + 2;
                    return ChunkedBody::complete;
                }

                position = trailerEnd + 2;
            }
        }

        // The line break after the data is needed too, so a chunk of 5 bytes waits for 7.
        if (raw.size() < position + size + 2)
            return ChunkedBody::incomplete;

        body.append (raw, position, size);
        position += size;

        if (raw.compare (position, 2, "\r\n") != 0)
            return ChunkedBody::malformed;

        position += 2;
    }
}

static bool hasHeader (const Reply& reply, const std::string& name)
{
    for (auto& header : reply.headers)
        if (equalsIgnoringCase (header.first, name))
            return true;

    return false;
}

static bool asksToClose (const std::vector<Header>& headers)
{
    for (auto& header : headers)
        if (equalsIgnoringCase (header.first, "Connection") && equalsIgnoringCase (header.second, "close"))
            return true;

    return false;
}

bool keepsConnectionOpen (const RecordedRequest& request, const Reply& reply)
{
    // Without a length or chunks the client can tell the end of the body only by the close.
    const auto framed = reply.chunked || reply.automaticContentLength || hasHeader (reply, "Content-Length");

    return request.version == "HTTP/1.1" && ! asksToClose (request.headers) && ! asksToClose (reply.headers)
           && reply.ending == Reply::Ending::complete && framed;
}

std::string formatReplyHead (const Reply& reply, bool keepOpen)
{
    std::ostringstream head;
    head << "HTTP/1.1 " << reply.status << ' ' << (reply.reason.empty() ? reasonPhrase (reply.status) : reply.reason) << "\r\n";

    for (auto& header : reply.headers)
        head << header.first << ": " << header.second << "\r\n";

    // A length the reply names itself wins, even if it differs from the size of the body.
    if (reply.automaticContentLength && ! hasHeader (reply, "Content-Length"))
        head << "Content-Length: " << reply.body.size() << "\r\n";

    if (reply.chunked && ! hasHeader (reply, "Transfer-Encoding"))
        head << "Transfer-Encoding: chunked\r\n";

    if (! hasHeader (reply, "Connection"))
        head << (keepOpen ? "Connection: keep-alive\r\n" : "Connection: close\r\n");

    head << "\r\n";
    return head.str();
}

std::string formatReplyPayload (const Reply& reply)
{
    // Comes before the chunked check, so this ending sends plain body bytes. A count beyond the
    // body sends all of it.
    if (reply.ending == Reply::Ending::closeMidBody)
        return reply.body.substr (0, reply.bodyBytesBeforeClose);

    if (! reply.chunked)
        return reply.body; // sent again and again for an endless body

    std::ostringstream chunkHeader;
    // The size is written in hex: 26 bytes give "1a".
    chunkHeader << std::hex << reply.body.size() << "\r\n";

    // The size line announces the full body, but fewer bytes may follow and no final chunk does.
    if (reply.ending == Reply::Ending::cutChunkedBody)
        return chunkHeader.str() + reply.body.substr (0, reply.bodyBytesBeforeClose);

    // One chunk, which the server sends again and again.
    if (reply.ending == Reply::Ending::endlessBody)
        return chunkHeader.str() + reply.body + "\r\n";

    // A chunk of size 0 ends the body, so an empty body is sent as the final chunk alone.
    return reply.body.empty() ? std::string ("0\r\n\r\n") : chunkHeader.str() + reply.body + "\r\n0\r\n\r\n";
}

} // namespace oqfake
