/*
 * Looks Xlib up at run time and hands it a handler that prints an error and returns, so the
 * process carries on. The static initialiser makes one attempt; if the library or the symbol is
 * not found, later calls do not try again.
 */
#include "XErrorTolerance.h"

#include <dlfcn.h>

#include <cstdio>

namespace oqtest
{
namespace
{
    // Mirrors the start of Xlib's XErrorEvent: the handler reads through this type, so field order
    // and types must match.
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
        return 0;
    }
} // namespace

void tolerateXErrors()
{
    static const bool installed = []
    {
        auto* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

        if (library == nullptr)
            return false;

        auto* setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (library, "XSetErrorHandler"));

        if (setHandler == nullptr)
            return false;

        setHandler (&reportAndIgnore);
        return true;
    }();

    (void) installed;
}

} // namespace oqtest
