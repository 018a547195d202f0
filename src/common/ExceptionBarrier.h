#pragma once

#include <type_traits>
#include <utility>

namespace oq
{

/*  Where the host calls into the library, nothing may be thrown back at it: an
    exception that leaves an exported function or a host-facing call ends the host.
*/

/** body's result, or failureValue when body throws anything. */
template <typename Result, typename Body>
Result returnOnException (Result failureValue, Body&& body) noexcept
{
    try
    {
        return std::forward<Body> (body)();
    }
    catch (...)
    {
        return failureValue;
    }
}

/** Runs body; whatever it throws ends here. */
template <typename Body>
void stopExceptions (Body&& body) noexcept
{
    try
    {
        std::forward<Body> (body)();
    }
    catch (...)
    {
    }
}

} // namespace oq
