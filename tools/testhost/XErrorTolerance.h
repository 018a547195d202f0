#pragma once

namespace oqhost
{

/** Installs, once per process, an Xlib error handler that reports and ignores errors, as
    host applications do; a library leaves that to its host. Without one Xlib ends the
    process when JUCE asks about a window that has just closed. Any thread, before
    windows are made. */
void tolerateXErrors();

/** Puts Xlib's default handler, which ends the process at any error, in place for its
    lifetime, and the tolerant one back afterwards: for tests that must see an error
    the library lets through. Message thread. */
class StrictXErrors
{
public:
    StrictXErrors();
    ~StrictXErrors();

    StrictXErrors (const StrictXErrors&) = delete;
    StrictXErrors& operator= (const StrictXErrors&) = delete;
};

} // namespace oqhost
