/*
 * Supplies the library's own window, its placement through WinDPIHelper, and host functions that
 * pass to the dataset builder unchanged, so its calls go straight to what the server was given.
 */
#include "assistant/ServerParts.h"

#include "window/AssistantWindow.h"
#include "window/WinDPIHelper.h"

namespace oq
{

ServerParts ServerParts::standard()
{
    ServerParts parts;
    parts.makeWindow = [] (OqAssistantServer& server, std::function<void()> onClose) -> std::unique_ptr<juce::Component>
    {
        return createAssistantWindow (server, std::move (onClose));
    };
    parts.placeWindow = [] (juce::Component& window, juce::Rectangle<int> bounds)
    {
        WinDPIHelper::setScaledBounds (window, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
    };
    parts.datasetHostFunctions = [] (HostFunctions host) { return host; };
    return parts;
}

} // namespace oq
