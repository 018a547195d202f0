#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace oq
{

class OqAssistantServer;

/** The host functions that the dataset builder reaches the plug-in through; each runs
    under the server's client lock. */
struct HostFunctions
{
    std::function<juce::var()> getCurrentSettings;
    std::function<juce::var()> getPresetList;
    std::function<void (const juce::String& presetId)> loadPreset;
};

/** The parts of an assistant server that other subsystems make: its window and its
    dataset builder. The library uses standard(); tests give stand-ins. Each function is
    called on the message thread.
*/
struct ServerParts
{
    /** Makes the window; onClose is what its close button does. */
    std::function<std::unique_ptr<juce::Component> (OqAssistantServer& server, std::function<void()> onClose)> makeWindow;

    /** Places the window at bounds the host gave in physical pixels. */
    std::function<void (juce::Component& window, juce::Rectangle<int> bounds)> placeWindow;

    /** Makes the dataset builder, which the server owns until it dies. */
    std::function<std::shared_ptr<void> (OqAssistantServer& server, HostFunctions host)> makeDatasetBuilder;

    /** The library's own parts. */
    static ServerParts standard();
};

} // namespace oq
