#pragma once

namespace oq::platform
{

/** Initialises curl once per process, before any handle (on its own curl would do it per
    handle, racily); false when that failed. */
bool curlReady();

} // namespace oq::platform
