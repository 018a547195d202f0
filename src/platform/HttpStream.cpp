/*
 * Performs one HTTP request with a curl easy handle driven by a multi handle, and serves the reply
 * as a stream that is read on demand. The with... setters must come before connect, which turns
 * their values into curl options and runs step until body bytes arrive or the transfer ends. After
 * that, read calls step whenever its buffer is empty, so the transfer moves on only while a caller
 * is in connect or read. The static callbacks run inside step and fill the buffer and the response
 * headers. cancel sets a flag that step and the callbacks check.
 */
#include "platform/HttpStream.h"

#include "platform/ConnectionShare.h"
#include "platform/CurlGlobal.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace oq::platform
{
namespace
{
    juce::String addressOf (const juce::URL& url, bool parametersInBody)
    {
        // Parameters that go in the body are left out of the address, so they are not sent twice.
        return url.toString (! parametersInBody);
    }

    juce::MemoryBlock bodyOf (const juce::URL& url, bool parametersInBody, juce::MemoryBlock postData)
    {
        if (! parametersInBody || url.getParameterNames().isEmpty())
            return postData;

        // The anchor is removed first because getQueryString would append it. Parameters a=1 and
        // b=2 give "a=1&b=2", and the post data follows directly.
        const auto parameters = url.withAnchor ({}).getQueryString().substring (1); // without the "?"
        juce::MemoryBlock body (parameters.toRawUTF8(), parameters.getNumBytesAsUTF8());
        body.append (postData.getData(), postData.getSize());
        return body;
    }

    // The redirects that turn a request into a GET without its body.
    bool dropsBody (long status)
    {
        return status == 301 || status == 302 || status == 303;
    }

    constexpr const char* webProtocols = "http,https";
} // namespace

HttpStream::HttpStream (const juce::URL& url, bool parametersInBody)
    : HttpStream (url, parametersInBody, url.getPostDataAsMemoryBlock())
{
}

// The command is GET only without a body and without parametersInBody; with that flag an empty
// body still gives POST.
HttpStream::HttpStream (const juce::URL& url,
                        bool parametersInBody,
                        juce::MemoryBlock postData,
                        std::shared_ptr<ConnectionShare> share)
    : address (addressOf (url, parametersInBody)),
      requestBody (bodyOf (url, parametersInBody, std::move (postData))),
      command (requestBody.isEmpty() && ! parametersInBody ? "GET" : "POST"),
      connectionShare (std::move (share))
{
    // Nothing is reported here: connect fails when either handle is missing.
    if (! curlReady())
        return;

    easy = curl_easy_init();
    multi = connectionShare != nullptr ? connectionShare->borrowMulti() : curl_multi_init();
}

HttpStream::~HttpStream()
{
    // A transfer removed before its end closes its connection; a finished one stays
    // open in the multi handle.
    if (addedToMulti)
        curl_multi_remove_handle (multi, easy);

    if (easy != nullptr)
        curl_easy_cleanup (easy);

    // The easy handle has left the multi handle by now, as giveBack requires; giveBack ignores a
    // null one.
    if (connectionShare != nullptr)
        connectionShare->giveBack (multi);
    else if (multi != nullptr)
        curl_multi_cleanup (multi);

    // curl uses the header list in place, so it is freed only after the easy handle.
    curl_slist_free_all (headerList);
}

HttpStream& HttpStream::withExtraHeaders (const juce::String& headers)
{
    // Keeps two calls from running together: "A: 1" and then "B: 2" become two lines, not "A: 1B:
    // 2".
    if (requestHeaders.isNotEmpty() && ! requestHeaders.endsWithChar ('\n'))
        requestHeaders << "\r\n";

    requestHeaders << headers;
    return *this;
}

HttpStream& HttpStream::withCustomRequestCommand (const juce::String& newCommand)
{
    command = newCommand;
    return *this;
}

HttpStream& HttpStream::withConnectionTimeout (int newTimeoutMs)
{
    timeoutMs = newTimeoutMs;
    return *this;
}

HttpStream& HttpStream::withNumRedirectsToFollow (int newRedirectsToFollow)
{
    redirectsToFollow = std::clamp (newRedirectsToFollow, 0, maxRedirects);
    // With 0, setOptions turns following off, and a redirect comes back as an ordinary reply.
    return *this;
}

HttpStream::RedirectFailure HttpStream::getRedirectFailure() const
{
    return redirectFailure;
}

// Returns false at the first option curl refuses, and connect then fails. curl copies the strings,
// so the local userAgent may go, but it keeps the pointers to this object and to the header list,
// which must stay put until the easy handle is cleaned up.
bool HttpStream::setOptions()
{
    const auto hasBody = ! requestBody.isEmpty();
    auto lines = juce::StringArray::fromLines (requestHeaders);
    lines.removeEmptyStrings();

    // A Content-Type from the caller takes precedence over this default.
    if (hasBody && ! requestHeaders.containsIgnoreCase ("Content-Type"))
        lines.add ("Content-Type: application/x-www-form-urlencoded");

    // No "Expect: 100-continue": curl would hold a larger body back for a second.
    if (hasBody)
        lines.add ("Expect:");

    for (const auto& line : lines)
    {
        // On failure the old list is still valid and still in headerList, so the destructor frees
        // it.
        auto* appended = curl_slist_append (headerList, line.toRawUTF8());

        if (appended == nullptr)
            return false;

        headerList = appended;
    }

    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    auto ok = curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &HttpStream::writeBody) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_WRITEDATA, this) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &HttpStream::writeHeader) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HEADERDATA, this) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, webProtocols) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, webProtocols) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, redirectsToFollow > 0 ? 1L : 0L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) redirectsToFollow) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList) == CURLE_OK;

    // The body goes out through a read callback; the seek callback lets curl send it
    // again to the address of a 307 or 308.
    if (ok && hasBody)
        ok = curl_easy_setopt (easy, CURLOPT_POST, 1L) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_READFUNCTION, &HttpStream::readRequestBody) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_READDATA, this) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_SEEKFUNCTION, &HttpStream::seekRequestBody) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_SEEKDATA, this) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) requestBody.getSize()) == CURLE_OK;

    // Without a share handle the request still runs and can still reuse the multi handle's
    // connections.
    if (ok && connectionShare != nullptr && connectionShare->handle() != nullptr)
        ok = curl_easy_setopt (easy, CURLOPT_SHARE, connectionShare->handle()) == CURLE_OK;

    // Replaces only the method word of the request. A PUT with a body is set up as a POST and
    // renamed; a POST without a body is set up as a GET and renamed.
    if (ok && command != (hasBody ? "POST" : "GET"))
        ok = curl_easy_setopt (easy, CURLOPT_CUSTOMREQUEST, command.toRawUTF8()) == CURLE_OK;

    if (ok && timeoutMs > 0)
    {
        // Rounds up to whole seconds: 1500 ms gives 2 and 1 ms gives 1, never 0, which would turn
        // the stall check off. A transfer that stays below 100 bytes a second for that long is
        // aborted. A timeout of 0 or less leaves curl's defaults.
        const auto stallSeconds = ((long) timeoutMs + 999) / 1000;
        ok = curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) timeoutMs) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
             && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK;
    }

    return ok;
}

// True means that a reply came, whatever its status: a 404 is no failure here.
bool HttpStream::connect()
{
    if (easy == nullptr || multi == nullptr || ! setOptions() || curl_multi_add_handle (multi, easy) != CURLM_OK)
    {
        failed = true;
        return false;
    }

    // From here on the destructor has to remove the easy handle, and read may drive the transfer.
    addedToMulti = true;

    // Body bytes come after the headers, so the status and length are known when this ends. A
    // reply without a body ends it through finished.
    while (! finished && ! failed && bytesBuffered() == 0)
        step();

    if (failed)
        return false;

    long status = 0;
    // Stays -1 when the reply does not state its length.
    curl_off_t length = -1;

    if (curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        statusCode = (int) status;

    if (curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        contentLength = length;

    return true;
}

// One turn of the transfer: curl does what it can without blocking, a finished transfer is noted,
// and if nothing arrived the call waits up to 1000 ms for activity. It may return with nothing
// new, so callers loop on finished, failed and bytesBuffered().
void HttpStream::step()
{
    int running = 0;

    if (cancelled || curl_multi_perform (multi, &running) != CURLM_OK)
    {
        failed = true;
        return;
    }

    int queued = 0;

    while (auto* message = curl_multi_info_read (multi, &queued))
    {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
        {
            finished = true;
            // A transfer can be both finished and failed; the bytes that came before the failure
            // can still be read.
            failed = message->data.result != CURLE_OK;
            noteRedirectFailure (message->data.result);
        }
    }

    // Waits for the sockets or curl's own next deadline; cancel() wakes it.
    if (! finished && bytesBuffered() == 0 && curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
        failed = true;

    if (cancelled)
        failed = true;
}

void HttpStream::noteRedirectFailure (int curlResult)
{
    // The redirect count tells a redirect to another scheme from a first address that was
    // unsupported itself. A wouldDropBody noted by writeHeader survives, because its abort ends
    // with a write error that matches neither case.
    long redirects = 0;
    curl_easy_getinfo (easy, CURLINFO_REDIRECT_COUNT, &redirects);

    if (curlResult == CURLE_TOO_MANY_REDIRECTS)
        redirectFailure = RedirectFailure::tooMany;
    else if (curlResult == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0)
        redirectFailure = RedirectFailure::notWebAddress;
}

bool HttpStream::isError() const
{
    return failed || cancelled;
}

int HttpStream::getStatusCode() const
{
    return statusCode;
}

juce::StringPairArray HttpStream::getResponseHeaders() const
{
    return responseHeaders;
}

void HttpStream::cancel()
{
    // The flag is set before the wake-up, so a step woken from its poll finds it. curl lets
    // curl_multi_wakeup be called from another thread than the one using the handle.
    cancelled = true;

    if (multi != nullptr)
        curl_multi_wakeup (multi);
}

size_t HttpStream::bytesBuffered() const
{
    return received.size() - readOffset;
}

juce::int64 HttpStream::getTotalLength()
{
    return contentLength;
}

bool HttpStream::isExhausted()
{
    // After a failure the stream is not exhausted until the buffered bytes have been read.
    return (finished || failed) && bytesBuffered() == 0;
}

int HttpStream::read (void* destBuffer, int maxBytesToRead)
{
    // Without a successful add to the multi handle, step has no transfer to drive and the loop
    // below might not end.
    if (maxBytesToRead <= 0 || ! addedToMulti)
        return 0;

    while (bytesBuffered() == 0 && ! finished && ! failed)
        step();

    // Hands out what is there instead of waiting to fill the buffer: with 30 bytes buffered, a
    // read of 100 returns 30. A count of 0 means the end or a failure, which isError tells apart.
    const auto count = std::min ((size_t) maxBytesToRead, bytesBuffered());

    if (count == 0)
        return 0;

    std::memcpy (destBuffer, received.data() + readOffset, count);
    readOffset += count;
    position += (juce::int64) count;

    // A partial read only moves readOffset; the buffer is emptied once all of it has been read, so
    // bytes are not shifted on each read.
    if (readOffset == received.size())
    {
        received.clear();
        readOffset = 0;
    }

    return (int) count;
}

juce::int64 HttpStream::getPosition()
{
    return position;
}

bool HttpStream::setPosition (juce::int64 newPosition)
{
    // The stream cannot seek; only the current position is accepted.
    return newPosition == position;
}

size_t HttpStream::writeBody (char* data, size_t size, size_t count, void* stream)
{
    auto& self = *static_cast<HttpStream*> (stream);

    // Accepting fewer bytes than offered makes curl abort the transfer.
    if (self.cancelled)
        return 0;

    self.received.insert (self.received.end(), data, data + size * count);
    return size * count;
}

size_t HttpStream::readRequestBody (char* data, size_t size, size_t count, void* stream)
{
    auto& self = *static_cast<HttpStream*> (stream);
    // With 100000 bytes to send and room for 65536, the calls return 65536, 34464 and then 0,
    // which tells curl that the body is complete.
    const auto bytes = std::min (size * count, self.requestBody.getSize() - self.requestBodySent);

    std::memcpy (data, static_cast<const char*> (self.requestBody.getData()) + self.requestBodySent, bytes);
    self.requestBodySent += bytes;
    return bytes;
}

int HttpStream::seekRequestBody (void* stream, curl_off_t offset, int origin)
{
    auto& self = *static_cast<HttpStream*> (stream);

    // curl rewinds to the start before it sends the body again.
    if (origin != SEEK_SET || offset < 0 || (size_t) offset > self.requestBody.getSize())
        return CURL_SEEKFUNC_CANTSEEK;

    // Covers a rewind to 0 before anything was sent, which repeats nothing.
    if ((size_t) offset == self.requestBodySent)
        return CURL_SEEKFUNC_OK;

    // Without a reply (a 307 or 308) asking for it, a second send is curl retrying on a
    // new connection after a reused one ended: the server may have the request already.
    if (! self.replyArrived)
        return CURL_SEEKFUNC_FAIL;

    // Each further resend needs a new reply of its own.
    self.replyArrived = false;
    self.requestBodySent = (size_t) offset;
    return CURL_SEEKFUNC_OK;
}

size_t HttpStream::writeHeader (char* data, size_t size, size_t count, void* stream)
{
    auto& self = *static_cast<HttpStream*> (stream);
    const auto bytes = size * count;
    // curl does not end the line with a null, so its length is passed along.
    const juce::String line (data, bytes);

    if (self.cancelled)
        return 0;

    // A status line starts the headers of the next reply: an interim or redirected one.
    if (line.startsWithIgnoreCase ("HTTP/"))
    {
        self.replyArrived = true;
        // Only the last reply's headers are left for getResponseHeaders.
        self.responseHeaders.clear();
        return bytes;
    }

    long status = 0;
    curl_easy_getinfo (self.easy, CURLINFO_RESPONSE_CODE, &status);

    // Refused here, before curl would follow it without the body.
    if (! self.requestBody.isEmpty() && self.redirectsToFollow > 0 && dropsBody (status)
        && line.startsWithIgnoreCase ("Location:"))
    {
        // Returning 0 aborts the transfer, which step then records as failed. A 307 or 308 gets
        // past this check, since it keeps the body.
        self.redirectFailure = RedirectFailure::wouldDropBody;
        return 0;
    }

    // Repeated headers join with commas, as HTTP lets them be combined.
    if (line.containsChar (':'))
    {
        // Splits at the first colon, so a value such as "10:30" stays whole. Two Vary lines,
        // Accept and Origin, end up as "Accept,Origin".
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
        const auto earlier = self.responseHeaders[name];

        self.responseHeaders.set (name, earlier.isEmpty() ? value : earlier + "," + value);
    }

    return bytes;
}

} // namespace oq::platform
