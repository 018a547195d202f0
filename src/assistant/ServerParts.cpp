#include "assistant/ServerParts.h"

namespace oq
{

// Until the assistant window and the dataset builder exist, the window is a component
// that is never put on the desktop and there is no builder.
ServerParts ServerParts::standard()
{
    ServerParts parts;
    parts.makeWindow = [] (OqAssistantServer&, std::function<void()>) { return std::make_unique<juce::Component>(); };
    parts.placeWindow = [] (juce::Component& window, juce::Rectangle<int> bounds) { window.setBounds (bounds); };
    parts.makeDatasetBuilder = [] (OqAssistantServer&, HostFunctions) { return std::shared_ptr<void>(); };
    return parts;
}

} // namespace oq
