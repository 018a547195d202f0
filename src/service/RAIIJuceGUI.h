#pragma once

#include <memory>

/** While an instance lives, JUCE's GUI layer is initialised. One instance at a time is
    shared by every OqApi of the process through GuiLifetimeHolder.

    The first instance initialises the GUI layer on the constructing thread, which then
    is the library's message thread. When the last share goes, the shutdown is deferred
    to a zero-delay thread timer on the message thread, and skipped if a new share
    exists by the time it fires.
*/
class RAIIJuceGUI
{
public:
    RAIIJuceGUI();
    ~RAIIJuceGUI();

    RAIIJuceGUI (const RAIIJuceGUI&) = delete;
    RAIIJuceGUI& operator= (const RAIIJuceGUI&) = delete;
};

/** The process-wide holder of the current RAIIJuceGUI. */
struct GuiLifetimeHolder
{
    /** The current instance, made when none lives; never null. Any thread. */
    static std::shared_ptr<RAIIJuceGUI> get();
};
