/*
 * Builds the replies that a handler returns. The factory functions set status, body and ending,
 * and the `with` functions return a changed copy, so calls can be chained and the original stays
 * as it was. Nothing is sent or delayed here: the server reads the fields later and acts on them.
 * The two member edits parse the body as JSON, change it and write it back.
 */
#include "Reply.h"

#include <stdexcept>

namespace oqfake
{

Reply Reply::empty (int statusCode)
{
    Reply reply;
    reply.status = statusCode;
    return reply;
}

Reply Reply::raw (int statusCode, std::string body, std::string contentType)
{
    auto reply = empty (statusCode);
    reply.body = std::move (body);

    // An empty type leaves the header out altogether, which `redirect` relies on.
    if (! contentType.empty())
        reply.headers.emplace_back ("Content-Type", std::move (contentType));

    return reply;
}

Reply Reply::json (int statusCode, const Json& body)
{
    return raw (statusCode, body.dump());
}

Reply Reply::error (int statusCode, const std::string& message)
{
    return json (statusCode, Json::object ({ { "message", message } }));
}

Reply Reply::captivePortal (int statusCode)
{
    return raw (statusCode, bodies::captivePortalPage(), "text/html; charset=utf-8");
}

Reply Reply::redirect (const std::string& location, int statusCode)
{
    return raw (statusCode, "", "").withHeader ("Location", location);
}

Reply Reply::largeJson (std::size_t bytes, int statusCode)
{
    const std::string prefix = "{\"padding\":\"";
    const std::string suffix = "\"}";
    // The text around the fill takes 12 + 2 bytes, so 100 bytes need 86 of fill. For 14 or fewer
    // the fill is 0, since the unsigned subtraction would wrap around, and the body is 14 bytes
    // long.
    const auto fill = bytes > prefix.size() + suffix.size() ? bytes - prefix.size() - suffix.size() : 0;
    return raw (statusCode, prefix + std::string (fill, 'x') + suffix);
}

Reply Reply::hang()
{
    // Nothing is sent before the server's reply hold lets it through; after that it is an ordinary
    // 200 with an empty object.
    return raw (200, "{}").withHold();
}

Reply Reply::closeWithoutReply()
{
    // The status is never sent, as the server closes before it writes the head.
    auto reply = empty (200);
    reply.ending = Ending::closeWithoutReply;
    return reply;
}

Reply Reply::closeMidBody (int statusCode, std::string body, std::size_t bytesSent)
{
    // The full body is kept and cut only when the payload is formatted, so an automatic
    // Content-Length still announces all of it.
    auto reply = raw (statusCode, std::move (body));
    reply.ending = Ending::closeMidBody;
    reply.bodyBytesBeforeClose = bytesSent;
    return reply;
}

Reply Reply::cutChunkedBody (int statusCode, std::string body, std::size_t bytesSent)
{
    auto reply = raw (statusCode, std::move (body)).withChunkedBody();
    reply.ending = Ending::cutChunkedBody;
    reply.bodyBytesBeforeClose = bytesSent;
    return reply;
}

Reply Reply::endlessBody()
{
    // One block, which the server sends as a chunk over and over. Blanks are legal before a JSON
    // value, so a parser finds no error in them and no end.
    auto reply = raw (200, std::string (16384, ' ')).withChunkedBody();
    reply.ending = Ending::endlessBody;
    return reply;
}

Reply Reply::endlessBodyAnnouncing (std::uint64_t length)
{
    // The explicit header keeps the length of the single block from being announced in its place.
    auto reply = raw (200, std::string (16384, ' ')).withHeader ("Content-Length", std::to_string (length));
    reply.ending = Ending::endlessBody;
    return reply;
}

Reply Reply::withHeader (std::string name, std::string value) const
{
    auto copy = *this;
    // Adds a header and replaces none: giving the same name twice sends both lines.
    copy.headers.emplace_back (std::move (name), std::move (value));
    return copy;
}

Reply Reply::withDelay (std::chrono::milliseconds delay) const
{
    auto copy = *this;
    copy.delayBeforeStatus = delay;
    return copy;
}

Reply Reply::withHold() const
{
    auto copy = *this;
    copy.holdUntilReleased = true;
    return copy;
}

Reply Reply::withTrickle (std::size_t bytesPerSecond) const
{
    auto copy = *this;
    copy.trickleBytesPerSecond = bytesPerSecond;
    return copy;
}

Reply Reply::withChunkedBody() const
{
    auto copy = *this;
    copy.chunked = true;
    // A chunked body carries its own sizes, so no Content-Length may be added beside them.
    copy.automaticContentLength = false;
    return copy;
}

Reply Reply::withoutContentLength() const
{
    auto copy = *this;
    // Unless a header or chunks give the framing, the connection is then closed after the body to
    // mark its end.
    copy.automaticContentLength = false;
    return copy;
}

// Splits at the last '/': "a/b/c" gives "a/b" and "c", while "a" gives an empty parent and "a".
static std::pair<std::string, std::string> splitLastStep (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::make_pair (std::string(), path)
                                      : std::make_pair (path.substr (0, slash), path.substr (slash + 1));
}

static Json parsedBody (const Reply& reply)
{
    auto body = Json::parse (reply.body);

    // The message quotes at most 80 characters, so a large body does not flood it.
    if (! body)
        throw std::invalid_argument ("the reply body is not JSON: " + reply.body.substr (0, 80));

    return *body;
}

Reply Reply::withoutMember (const std::string& path) const
{
    auto json = parsedBody (*this);
    const auto [parentPath, key] = splitLastStep (path);
    auto* parent = json.find (parentPath);

    // A path that leads nowhere throws, so the caller never gets back an unchanged reply.
    if (parent == nullptr || ! parent->erase (key))
        throw std::invalid_argument ("the reply has no member " + path);

    auto copy = *this;
    copy.body = json.dump();
    return copy;
}

Reply Reply::withMember (const std::string& path, Json value) const
{
    auto json = parsedBody (*this);
    const auto [parentPath, key] = splitLastStep (path);

    // A value already at the path is overwritten; otherwise the last step is added to its parent.
    // Parents are not created, so with "a/b" the object "a" must exist.
    if (auto* existing = json.find (path))
        *existing = std::move (value);
    else if (auto* parent = json.find (parentPath); parent != nullptr && parent->isObject())
        parent->set (key, std::move (value));
    else
        throw std::invalid_argument ("the reply has no object at " + (parentPath.empty() ? std::string ("its top") : parentPath));

    auto copy = *this;
    copy.body = json.dump();
    return copy;
}

//==============================================================================
std::string bodies::captivePortalPage()
{
    return "<!DOCTYPE html>\r\n<html>\r\n<head><title>Hotel Wi-Fi</title></head>\r\n"
           "<body><h1>Welcome</h1><p>Please accept the terms to continue.</p>"
           "<form method=\"post\" action=\"/accept\"><button>Accept</button></form></body>\r\n</html>\r\n";
}

std::string bodies::leadingNulByte()
{
    // The count constructor is needed because a literal starting with a NUL would convert to an
    // empty string.
    return std::string (1, '\0') + "{\"models\": []}";
}

std::string bodies::nestedArrays (std::size_t levels)
{
    // Three levels give "[[[]]]", and 0 gives an empty string, which is not JSON.
    return std::string (levels, '[') + std::string (levels, ']');
}

std::string reasonPhrase (int statusCode)
{
    switch (statusCode)
    {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 422: return "Unprocessable Entity";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        // A code not listed still gets a phrase, so the status line keeps its usual three parts.
        default:  return "Status";
    }
}

} // namespace oqfake
