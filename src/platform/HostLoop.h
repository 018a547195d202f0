#pragma once

#include <vector>

namespace oq::platform
{

/** The Linux stand-in for the host's message loop, which on Windows dispatches the
    library's messages through JUCE's hidden window.

    pumpMessages handles what is pending (JUCE's posted messages and window events,
    then due thread timers) and, when nothing was, waits at most timeoutMs for work.
    Messages posted while it runs wait for the next call, so work that posts its next
    step takes one step per call and the host's own events come in between.
    It returns the number of events handled, or -1 off the message thread or when no
    message manager exists.
*/
int pumpMessages (int timeoutMs);

/** The descriptors that become readable when pumpMessages has work. */
std::vector<int> messageFds();

} // namespace oq::platform
