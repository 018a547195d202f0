// The session file as another instance, a damaged disk or another program may leave it,
// and the id token inside it.

#include "FuzzInput.h"

#include "signin/Base64Url.h"
#include "signin/Session.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = oqfuzz::textOf (data, size);
    juce::String whyNot;

    if (const auto session = oq::Session::parse (text, whyNot))
    {
        // What the library writes back must read as the same session.
        juce::String again;
        const auto reread = oq::Session::parse (session->toJson(), again);

        if (reread == nullptr || reread->access_token != session->access_token || reread->issued_on != session->issued_on)
            __builtin_trap();
    }

    oq::usernameFromIdToken (text);

    try
    {
        oq::decodeJwtPayload (text);
    }
    catch (const std::invalid_argument&)
    {
    }

    return 0;
}
