/*
 * Initialises curl in a function-local static, which C++ runs once even when first calls coincide.
 */
#include "platform/CurlGlobal.h"

#include <curl/curl.h>

namespace oq::platform
{

bool curlReady()
{
    static const bool ready = curl_global_init (CURL_GLOBAL_ALL) == CURLE_OK;
    return ready;
}

} // namespace oq::platform
