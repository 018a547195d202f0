#pragma once

namespace oqtest
{

/** The number of requests that JUCE's X connection has sent so far: the difference over a
    call is what the call cost the X server. Needs JUCE's GUI layer. Message thread. */
unsigned long xRequestsSent();

} // namespace oqtest
