#pragma once

namespace oq::platform
{

/** The X display's descriptor when Xlib already holds events that it read off the
    socket during another call (any round trip reads the events ahead of its reply):
    the socket then looks idle to poll although JUCE has events to handle. -1 when no
    display is open or none are held. Message thread. */
int displayFdWithQueuedEvents();

} // namespace oq::platform
