#include "window/HistoryComponent.h"

namespace oq
{

HistoryComponent::HistoryComponent (OqAssistantServer&) {}

} // namespace oq
