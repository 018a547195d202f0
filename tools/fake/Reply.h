#pragma once

#include "FakeJson.h"
#include "RecordedRequest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oqfake
{

/** What the server sends back for one request, including socket-level misbehaviour.

    Build one with a factory and refine it with the `with...` calls, e.g.
    `Reply::json (201, R"({"a": 1})").withDelay (std::chrono::milliseconds (500))`.
*/
struct Reply
{
    enum class Ending
    {
        complete,           ///< the whole reply; an HTTP/1.1 connection then stays open unless either side asked to close
        closeWithoutReply,  ///< the request is read, then the connection closes with nothing sent
        closeMidBody,       ///< the headers announce the whole body; only `bodyBytesBeforeClose` are sent
        cutChunkedBody,     ///< a chunked body that stops after `bodyBytesBeforeClose` bytes, with no final chunk
        endlessBody         ///< `body` sent again and again (as chunks when chunked) until the client closes or the server stops
    };

    int status = 200;
    std::string reason;                     ///< empty: the usual phrase for the status
    std::vector<Header> headers;            ///< sent in this order, after the status line
    std::string body;
    bool automaticContentLength = true;     ///< adds "Content-Length" unless `headers` has one
    bool chunked = false;                   ///< sends the body with "Transfer-Encoding: chunked"

    std::chrono::milliseconds delayBeforeStatus { 0 };
    bool holdUntilReleased = false;         ///< waits for FakeServices::releaseHeldReplies (or stop) before the delay
    std::size_t trickleBytesPerSecond = 0;  ///< 0: the body goes out at once
    Ending ending = Ending::complete;
    std::size_t bodyBytesBeforeClose = 0;

    //==============================================================================
    /** A reply with no body. */
    static Reply empty (int statusCode);
    static Reply raw (int statusCode, std::string body, std::string contentType = "application/json");
    static Reply json (int statusCode, const Json& body);

    /** {"message": text} */
    static Reply error (int statusCode, const std::string& message);

    /** An HTML sign-in page of a captive portal; it has CRLFs within its first 80 characters. */
    static Reply captivePortal (int statusCode = 200);

    /** A redirect with a Location header. */
    static Reply redirect (const std::string& location, int statusCode = 307);

    /** `bytes` of a valid JSON object ({"padding": "xxx..."}), for large-reply tests. */
    static Reply largeJson (std::size_t bytes, int statusCode = 200);

    /** Reads the request, then never answers until released or the server stops; released, it sends 200 {}. */
    static Reply hang();

    /** Reads the request, then closes the connection without a byte. */
    static Reply closeWithoutReply();

    /** Announces Content-Length of `body`, sends `bytesSent` of it, then closes. */
    static Reply closeMidBody (int statusCode, std::string body, std::size_t bytesSent);

    /** A chunked body cut off after `bytesSent` bytes of `body`, with no terminating chunk. */
    static Reply cutChunkedBody (int statusCode, std::string body, std::size_t bytesSent);

    /** A chunked 200 reply that never ends: chunk after chunk of blanks. */
    static Reply endlessBody();

    /** A 200 reply announcing a Content-Length of `length`, then blanks without end. */
    static Reply endlessBodyAnnouncing (std::uint64_t length);

    //==============================================================================
    Reply withHeader (std::string name, std::string value) const;
    Reply withDelay (std::chrono::milliseconds delay) const;
    Reply withHold() const;
    Reply withTrickle (std::size_t bytesPerSecond) const;
    Reply withChunkedBody() const;
    Reply withoutContentLength() const;

    /** The JSON body without the member at `path` (member names and array indices joined by "/",
        e.g. "conversation/roundIds"). Throws std::invalid_argument when the body has no such member.
    */
    Reply withoutMember (const std::string& path) const;

    /** The JSON body with the value at `path` replaced, or added to the object that `path` ends in,
        e.g. `withMember ("plan", "x")`. Throws std::invalid_argument when the parent is missing.
    */
    Reply withMember (const std::string& path, Json value) const;
};

/** Bodies for malformed-reply tests. */
namespace bodies
{
    std::string captivePortalPage();
    inline const char* const bareNumber = "42";
    inline const char* const bareString = "\"str\"";
    inline const char* const emptyArray = "[]";
    inline const char* const whitespaceOnly = "  \r\n ";
    inline const char* const trailingGarbage = "{} trailing";
    inline const char* const truncatedJson = "{\"models\": [{\"id\": 1,";
    std::string leadingNulByte();

    /** `levels` nested arrays around nothing: "[[...]]". */
    std::string nestedArrays (std::size_t levels);
} // namespace bodies

/** The usual reason phrase of an HTTP status. */
std::string reasonPhrase (int statusCode);

} // namespace oqfake
