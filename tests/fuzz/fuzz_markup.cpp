// The service's Markdown, converted to the window's mark-up and split into the pieces
// that the chat and the history show.

#include "FuzzInput.h"

#include "window/Markup.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto markdown = oqfuzz::textOf (data, size);
    const auto markup = oq::convertMarkdown (markdown);

    // The pieces shown never hold more text than the mark-up they come from.
    auto shown = 0;
    oq::forEachMarkupPiece (markup, [&shown] (const juce::String& text, bool) { shown += text.length(); });

    if (shown > markup.length() + oq::splitMarkupLines (markup).size())
        __builtin_trap();

    oq::forEachRun (markdown, [] (const juce::String&, bool) {});
    oq::stripInlineMarkup (markdown);
    return 0;
}
