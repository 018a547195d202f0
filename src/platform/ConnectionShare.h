#pragma once

#include <juce_core/juce_core.h>

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <vector>

namespace oq::platform
{

/** The open connections, DNS answers and TLS sessions that HTTP streams on many threads
    share.

    DNS answers and TLS sessions are in a curl share, under a lock per kind of data. The
    connections stay in curl multi handles that a stream borrows for its request and gives
    back when it ends, one stream at a time on each: curl's shared connection cache is not
    safe across threads in the curl this builds with. So as many connections to a host stay
    open as requests to it ran at once, and each is reused for the same scheme, host and
    port only; curl closes one whose transfer failed or was aborted instead of keeping it.

    Streams hold the share by shared_ptr, so it lives until the last of them is gone; its
    end closes every connection it kept.
*/
class ConnectionShare final
{
public:
    ConnectionShare();
    ~ConnectionShare();

    /** The curl share handle, or null when curl could not make one. */
    CURLSH* handle() const noexcept { return share; }

    /** A multi handle with the connections the last stream on it left open (or a new
        one; null when curl could not make it), the caller's alone until given back. */
    CURLM* borrowMulti();

    /** Takes back a multi handle of borrowMulti, with no easy handle left in it. */
    void giveBack (CURLM* multi);

private:
    static void lockData (CURL* easy, curl_lock_data data, curl_lock_access access, void* self);
    static void unlockData (CURL* easy, curl_lock_data data, void* self);

    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks; // one per kind of shared data

    std::mutex idleLock; // guards idleMultis
    std::vector<CURLM*> idleMultis;

    JUCE_DECLARE_NON_COPYABLE (ConnectionShare)
};

} // namespace oq::platform
