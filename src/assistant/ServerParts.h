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

/** The parts of an assistant server that other subsystems make: its window, and the
    host functions its dataset builder gets. The library uses standard(); tests give
    stand-ins. Each function is called on the message thread.
*/
struct ServerParts
{
    /** Makes the window; onClose is what its close button does. */
    std::function<std::unique_ptr<juce::Component> (OqAssistantServer& server, std::function<void()> onClose)> makeWindow;

    /** Places the window at bounds the host gave in physical pixels. */
    std::function<void (juce::Component& window, juce::Rectangle<int> bounds)> placeWindow;

    /** Given the server's host functions, returns those its dataset builder gets. */
    std::function<HostFunctions (HostFunctions host)> datasetHostFunctions;

    /** The library's own parts. */
    static ServerParts standard();
};

} // namespace oq
