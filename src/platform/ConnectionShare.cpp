/*
 * Keeps curl state for reuse between requests: a share handle for DNS answers and TLS sessions,
 * and a pool of idle multi handles with their open connections. curl calls lockData and unlockData
 * around its use of the shared data, while idleLock guards the pool. A borrowed handle is out of
 * the pool, so the destructor closes only those given back.
 */
#include "platform/ConnectionShare.h"

#include "platform/CurlGlobal.h"

#include <curl/curl.h>

namespace oq::platform
{
namespace
{
    constexpr curl_lock_data sharedData[] { CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION };
} // namespace

ConnectionShare::ConnectionShare()
{
    if (! curlReady())
        return;

    share = curl_share_init();

    if (share == nullptr)
        return;

    // The lock callbacks must be in place before any data is shared. One refused option drops the
    // whole share; handle() is then null, but the pool still works.
    auto ok = curl_share_setopt (share, CURLSHOPT_LOCKFUNC, &ConnectionShare::lockData) == CURLSHE_OK
              && curl_share_setopt (share, CURLSHOPT_UNLOCKFUNC, &ConnectionShare::unlockData) == CURLSHE_OK
              && curl_share_setopt (share, CURLSHOPT_USERDATA, this) == CURLSHE_OK;

    for (auto data : sharedData)
        ok = ok && curl_share_setopt (share, CURLSHOPT_SHARE, data) == CURLSHE_OK;

    if (! ok)
    {
        curl_share_cleanup (share);
        share = nullptr;
    }
}

ConnectionShare::~ConnectionShare()
{
    for (auto* multi : idleMultis)
        curl_multi_cleanup (multi);

    if (share != nullptr)
        curl_share_cleanup (share);
}

CURLM* ConnectionShare::borrowMulti()
{
    {
        const std::lock_guard<std::mutex> guard (idleLock);

        if (! idleMultis.empty())
        {
            // Last in, first out: the handle given back most recently has been idle the shortest.
            auto* multi = idleMultis.back();
            idleMultis.pop_back();
            return multi;
        }
    }

    return curlReady() ? curl_multi_init() : nullptr;
}

void ConnectionShare::giveBack (CURLM* multi)
{
    if (multi == nullptr)
        return;

    try
    {
        const std::lock_guard<std::mutex> guard (idleLock);
        idleMultis.push_back (multi);
    }
    catch (...)
    {
        curl_multi_cleanup (multi); // out of memory: its connections close instead
    }
}

void ConnectionShare::lockData (CURL*, curl_lock_data data, curl_lock_access, void* self)
{
    // self is the CURLSHOPT_USERDATA pointer. The access mode is ignored, so readers exclude each
    // other too.
    static_cast<ConnectionShare*> (self)->locks[(size_t) data].lock();
}

void ConnectionShare::unlockData (CURL*, curl_lock_data data, void* self)
{
    static_cast<ConnectionShare*> (self)->locks[(size_t) data].unlock();
}

} // namespace oq::platform
