#include "window/ChatComponent.h"

namespace oq
{

ChatComponent::ChatComponent (OqAssistantServer&) {}

} // namespace oq
