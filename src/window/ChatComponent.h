#pragma once

#include "window/AssistantButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

class OqAssistantServer;

/** The chat page: the current conversation with the prompt input. Message thread. */
class ChatComponent : public juce::Component
{
public:
    explicit ChatComponent (OqAssistantServer& server);

    /** The prompt input and the POST button, in this page's coordinates. */
    const juce::TextEditor& getEditor() const noexcept { return editor; }
    const PostButton& getPostButton() const noexcept { return postButton; }

private:
    juce::TextEditor editor;
    PostButton postButton { 2 };
};

} // namespace oq
