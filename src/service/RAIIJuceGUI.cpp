/*
 * Ties JUCE's GUI layer to the shares handed out by GuiLifetimeHolder, using a count of live
 * guards that the deferred shutdown checks.
 */
#include "service/RAIIJuceGUI.h"

#include "platform/ThreadTimers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace
{
    std::atomic<int> liveGuiGuards { 0 };

    struct HolderState
    {
        juce::SpinLock lock;
        // Weak, so that the holder itself never keeps the GUI layer up.
        std::weak_ptr<RAIIJuceGUI> current;
    };

    HolderState& holderState()
    {
        static HolderState state;
        return state;
    }

    void guiShutdownTimerProc (oq::platform::ThreadTimerId timerId)
    {
        oq::platform::killThreadTimer (timerId);

        // Under the holder's lock, so a concurrent GuiLifetimeHolder::get cannot
        // initialise the layer while it is being shut down.
        const juce::SpinLock::ScopedLockType guard (holderState().lock);

        if (liveGuiGuards.load() == 0)
            juce::shutdownJuce_GUI();
    }
} // namespace

RAIIJuceGUI::RAIIJuceGUI()
{
    ++liveGuiGuards;
    juce::initialiseJuce_GUI();
}

RAIIJuceGUI::~RAIIJuceGUI()
{
    // Lowered before the timer is set, so that the timer sees it. If get makes a new guard
    // meanwhile, the count goes 1, 2, 1 and the shutdown is skipped.
    --liveGuiGuards;

    const auto posted = juce::MessageManager::callAsync ([]
    {
        oq::platform::setThreadTimer (0, guiShutdownTimerProc);
    });

    // With nothing posted no timer would ever fire, so the layer is shut down here.
    if (! posted)
        juce::shutdownJuce_GUI();
}

std::shared_ptr<RAIIJuceGUI> GuiLifetimeHolder::get()
{
    auto& state = holderState();
    const juce::SpinLock::ScopedLockType guard (state.lock);

    if (auto existing = state.current.lock())
        return existing;

    // Constructed under the spin lock, which is not re-entrant: the initialisation must not call
    // get.
    auto created = std::make_shared<RAIIJuceGUI>();
    state.current = created;
    return created;
}
