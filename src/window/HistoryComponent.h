#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

class OqAssistantServer;

/** The history page: the server's conversations, paged in. Message thread. */
class HistoryComponent : public juce::Component
{
public:
    explicit HistoryComponent (OqAssistantServer& server);
};

} // namespace oq
