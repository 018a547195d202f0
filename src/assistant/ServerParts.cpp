#include "assistant/ServerParts.h"

namespace oq
{

// Until the assistant window exists, it is a component that is never put on the desktop.
ServerParts ServerParts::standard()
{
    ServerParts parts;
    parts.makeWindow = [] (OqAssistantServer&, std::function<void()>) { return std::make_unique<juce::Component>(); };
    parts.placeWindow = [] (juce::Component& window, juce::Rectangle<int> bounds) { window.setBounds (bounds); };
    parts.datasetHostFunctions = [] (HostFunctions host) { return host; };
    return parts;
}

} // namespace oq
