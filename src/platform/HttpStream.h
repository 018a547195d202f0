#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

#include <curl/system.h>

struct curl_slist;

namespace oq::platform
{
class ConnectionShare;

/** One HTTP request and its reply, on libcurl, read as a stream.

    Built, connected and read by one thread; cancel() may come from any other thread for
    as long as the stream exists (its owner keeps it alive until the call returns). The
    reply body is read as it arrives.

    Redirects lead to http and https addresses only, on every hop, and at most
    maxRedirects of them are followed. A 307 or 308 is followed with the request's
    method and body; a request with a body that is answered 301, 302 or 303 fails
    instead (those would turn it into a GET without its body).

    With a ConnectionShare, the stream takes a connection that an earlier stream left open
    to the same scheme, host and port, and leaves its own open for the next one. A request
    with a body whose reused connection ends before any reply fails: curl would send it
    once more on a new connection, and the server may have acted on the first.
*/
class HttpStream final : public juce::InputStream
{
public:
    /** A request for url: its parameters go into the body when parametersInBody, else
        into the address; its POST data is the body. The method is POST with a body and
        GET without, unless withCustomRequestCommand names another. */
    HttpStream (const juce::URL& url, bool parametersInBody);

    /** As above with postData, taken over without a copy, in place of the URL's own; with
        share, the connection comes from and goes back to it, and the stream keeps it alive. */
    HttpStream (const juce::URL& url, bool parametersInBody, juce::MemoryBlock postData,
                std::shared_ptr<ConnectionShare> share = nullptr);

    ~HttpStream() override;

    /** Header lines separated by CRLF (or LF), sent with the request. */
    HttpStream& withExtraHeaders (const juce::String& headers);
    HttpStream& withCustomRequestCommand (const juce::String& command);

    /** 0: none. Also the longest the reply may stall without a byte. */
    HttpStream& withConnectionTimeout (int timeoutMs);

    /** The most redirects any request follows. */
    static constexpr int maxRedirects = 5;

    /** 0: a redirect is the reply. maxRedirects unless set; never more. */
    HttpStream& withNumRedirectsToFollow (int redirectsToFollow);

    /** Why a redirect ended the request. */
    enum class RedirectFailure
    {
        none,
        wouldDropBody,   ///< 301, 302 or 303 to a request with a body
        notWebAddress,   ///< to an address other than http or https
        tooMany          ///< more than the redirects to follow
    };

    RedirectFailure getRedirectFailure() const;

    /** Sends the request and waits for the reply's headers and its first bytes; false
        when it could not, or the stream was cancelled. Call it once. */
    bool connect();

    /** True once the request failed or was cancelled, a reply cut short included. */
    bool isError() const;

    /** The status of the final reply; -1 before it arrived. */
    int getStatusCode() const;

    /** The headers of the final reply. */
    juce::StringPairArray getResponseHeaders() const;

    /** Stops the request: connect and read return at once, the stream reports an error.
        Any thread; returns without waiting. */
    void cancel();

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;

    /** A reply cannot seek: true only for the current position. */
    bool setPosition (juce::int64 newPosition) override;

private:
    bool setOptions();
    void step();
    void noteRedirectFailure (int curlResult);
    size_t bytesBuffered() const;

    static size_t writeBody (char* data, size_t size, size_t count, void* stream);
    static size_t readRequestBody (char* data, size_t size, size_t count, void* stream);
    static int seekRequestBody (void* stream, CURL_TYPEOF_CURL_OFF_T offset, int origin);
    static size_t writeHeader (char* data, size_t size, size_t count, void* stream);

    const juce::String address;
    juce::MemoryBlock requestBody;
    juce::String command, requestHeaders;
    int timeoutMs = 0, redirectsToFollow = maxRedirects;
    const std::shared_ptr<ConnectionShare> connectionShare; // outlives the handles below

    void* easy = nullptr;
    void* multi = nullptr;
    curl_slist* headerList = nullptr;
    bool addedToMulti = false;
    std::atomic<bool> cancelled { false };

    size_t requestBodySent = 0;
    bool replyArrived = false; // a reply arrived since the body was last sent
    std::vector<char> received;
    size_t readOffset = 0;
    juce::int64 position = 0, contentLength = -1;
    juce::StringPairArray responseHeaders;
    int statusCode = -1;
    bool finished = false, failed = false;
    RedirectFailure redirectFailure = RedirectFailure::none;

    JUCE_DECLARE_NON_COPYABLE (HttpStream)
};

} // namespace oq::platform
