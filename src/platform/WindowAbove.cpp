/*
 * Reads and changes whether an X11 window is in the window manager's "above" state, calling Xlib
 * through the symbols that JUCE has loaded. Both public functions first gather display, window and
 * atoms in a WindowState, give up when one is missing, and take the X lock before they read the
 * property. A change then takes one of two ways: a message to the window manager for a mapped
 * window, or a direct write of the property for an unmapped one.
 */
#include "platform/WindowAbove.h"

// Has to stand before the JUCE header, which then also brings in the X11 types and JUCE's own X11
// wrappers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace oq::platform
{
namespace
{
    constexpr long stateRemove = 0;
    constexpr long stateAdd = 1;

    struct WindowState
    {
        ::Display* display = nullptr;
        ::Window window = 0;
        Atom stateAtom = None;
        Atom aboveAtom = None;

        bool isValid() const { return display != nullptr && window != 0 && stateAtom != None && aboveAtom != None; }
    };

    WindowState stateOf (juce::ComponentPeer& peer)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || ! windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
            return {};

        auto* display = windowSystem->getDisplay();
        // getIfExists creates no atom. None means that no client of this X server has named the
        // state yet, and isValid then fails.
        return { display, (::Window) (juce::pointer_sized_uint) peer.getNativeHandle(), windowSystem->getAtoms().windowState,
                 juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WM_STATE_ABOVE") };
    }

    std::vector<Atom> readStates (const WindowState& state)
    {
        // Asks for at most 64 atoms, as the length counts 32-bit units; false leaves the property
        // in place after the read.
        const juce::XWindowSystemUtilities::GetXProperty value (state.display, state.window, state.stateAtom, 0, 64, false,
                                                                XA_ATOM);

        if (! value.success || value.actualType != XA_ATOM || value.actualFormat != 32)
            return {};

        // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, so reading them
        // as 32-bit integers would give wrong atoms.
        const auto* atoms = reinterpret_cast<const unsigned long*> (value.data);
        return { atoms, atoms + value.numItems };
    }

    bool holdsAbove (const WindowState& state)
    {
        const auto states = readStates (state);
        return std::find (states.begin(), states.end(), state.aboveAtom) != states.end();
    }

    // A window that is mapped below an unmapped ancestor (IsUnviewable) counts as mapped; a failed
    // query counts as not mapped.
    bool isMapped (const WindowState& state)
    {
        XWindowAttributes attributes {};
        return juce::X11Symbols::getInstance()->xGetWindowAttributes (state.display, state.window, &attributes) != 0
            && attributes.map_state != IsUnmapped;
    }

    void askWindowManager (const WindowState& state, bool above)
    {
        auto* x = juce::X11Symbols::getInstance();

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = state.window;
        event.xclient.message_type = state.stateAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = above ? stateAdd : stateRemove;
        // The one state to change; l[2], the place for a second, stays 0.
        event.xclient.data.l[1] = (long) state.aboveAtom;
        event.xclient.data.l[3] = 1; // a normal application's request

        // Sent to the root window, where the window manager selects these events; the window meant
        // is named inside the event.
        x->xSendEvent (state.display, x->xDefaultRootWindow (state.display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    void rewriteProperty (const WindowState& state, bool above)
    {
        // Starts from the present list, so that the window's other states survive the replacement.
        // Erasing first also keeps the atom from being listed twice.
        auto states = readStates (state);
        states.erase (std::remove (states.begin(), states.end(), state.aboveAtom), states.end());

        if (above)
            states.push_back (state.aboveAtom);

        juce::X11Symbols::getInstance()->xChangeProperty (state.display, state.window, state.stateAtom, XA_ATOM, 32,
                                                          PropModeReplace,
                                                          reinterpret_cast<const unsigned char*> (states.data()),
                                                          (int) states.size());
    }
} // namespace

void keepAbove (juce::ComponentPeer& peer, bool above)
{
    const auto state = stateOf (peer);

    if (! state.isValid())
        return;

    // Held from the check to the flush, so that another thread's Xlib calls on this display do not
    // come between.
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (holdsAbove (state) == above)
        return;

    if (isMapped (state))
        askWindowManager (state, above);
    else
        rewriteProperty (state, above);

    // Xlib buffers requests; without a flush this one could wait until some later call sends it.
    juce::X11Symbols::getInstance()->xFlush (state.display);
}

bool isKeptAbove (juce::ComponentPeer& peer)
{
    const auto state = stateOf (peer);

    if (! state.isValid())
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return holdsAbove (state);
}

} // namespace oq::platform
