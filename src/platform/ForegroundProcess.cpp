#include "platform/ForegroundProcess.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

#include <optional>

namespace oq::platform
{
namespace
{
    // The first 32-bit item of a window property of the given type.
    std::optional<unsigned long> readFirstItem (::Display* display, ::Window window, Atom property, Atom type)
    {
        const juce::XWindowSystemUtilities::GetXProperty value (display, window, property, 0, 1, false, type);

        if (! value.success || value.actualType != type || value.actualFormat != 32 || value.numItems < 1)
            return {};

        return *reinterpret_cast<const unsigned long*> (value.data);
    }

    // The active window can be another program's that closes at any moment: its errors
    // are caught here, since a host without an X error handler of its own would end on
    // Xlib's default one. Only while the display is locked.
    int trappedError = 0;

    int trapError (::Display*, XErrorEvent* event)
    {
        trappedError = event->error_code;
        return 0;
    }

    std::optional<unsigned long> readOwnerProcess (::Display* display, ::Window window, Atom pidAtom)
    {
        auto* x = juce::X11Symbols::getInstance();
        x->xSync (display, False); // earlier requests' errors go to the handler they met
        trappedError = 0;
        const auto previousHandler = x->xSetErrorHandler (trapError);
        auto owner = readFirstItem (display, window, pidAtom, XA_CARDINAL);
        x->xSync (display, False);
        x->xSetErrorHandler (previousHandler);

        if (trappedError != 0)
            return {};

        return owner;
    }

    std::optional<bool> askWindowManager()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || ! windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
            return {};

        auto* display = windowSystem->getDisplay();
        const auto& atoms = windowSystem->getAtoms();
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        const auto root = juce::X11Symbols::getInstance()->xDefaultRootWindow (display);
        const auto active = readFirstItem (display, root, atoms.activeWin, XA_WINDOW);

        if (! active)
            return {};

        if (*active == 0)
            return false; // nothing is active, or the desktop itself

        const auto owner = readOwnerProcess (display, static_cast<::Window> (*active), atoms.pid);
        return owner && *owner == static_cast<unsigned long> (::getpid());
    }
} // namespace

bool isProcessInForeground()
{
    if (const auto answer = askWindowManager())
        return *answer;

    return juce::Process::isForegroundProcess();
}

} // namespace oq::platform
