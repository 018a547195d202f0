#pragma once

namespace oqtest
{

/** Installs, once per process, an Xlib error handler that reports and ignores errors, as
    host applications do. Without one Xlib ends the process when JUCE asks about a window
    of another program that has just closed, which parallel window tests cause. */
void tolerateXErrors();

} // namespace oqtest
