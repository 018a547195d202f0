/*
 * Switches Xlib's process-wide error handler between one that logs and carries on and Xlib's own
 * default. Both directions go through a setter looked up at run time, and do nothing if it isn't
 * found.
 */
#include "XErrorTolerance.h"

#include <dlfcn.h>

#include <cstdio>

namespace oqhost
{
namespace
{
    // Xlib fills this in, so field order and types must match its XErrorEvent.
    struct XErrorEventHead
    {
        int type;
        void* display;
        unsigned long resourceid;
        unsigned long serial;
        unsigned char error_code;
        unsigned char request_code;
        unsigned char minor_code;
    };

    using ErrorHandler = int (*) (void* display, XErrorEventHead* event);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    int reportAndIgnore (void*, XErrorEventHead* event)
    {
        std::fprintf (stderr, "ignored X error %d of request %d\n", (int) event->error_code, (int) event->request_code);
        // Returning at all is what keeps the process alive; Xlib ignores the value.
        return 0;
    }

    SetErrorHandler findSetErrorHandler()
    {
        static const auto setHandler = []() -> SetErrorHandler
        {
            auto* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
            return library != nullptr ? reinterpret_cast<SetErrorHandler> (::dlsym (library, "XSetErrorHandler")) : nullptr;
        }();

        return setHandler;
    }
} // namespace

void tolerateXErrors()
{
    if (auto* setHandler = findSetErrorHandler())
        setHandler (&reportAndIgnore);
}

StrictXErrors::StrictXErrors()
{
    // Null selects Xlib's default handler.
    if (auto* setHandler = findSetErrorHandler())
        setHandler (nullptr);
}

StrictXErrors::~StrictXErrors()
{
    tolerateXErrors();
}

} // namespace oqhost
