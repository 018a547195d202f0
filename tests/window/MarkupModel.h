#pragma once

#include "window/Markup.h"

namespace oqtest::markupmodel
{

/** The mark-up steps as they read, one juce::String call per step: each search starts
    at the text's beginning and each change copies the whole text, so the time grows
    with the square of the text. What the library's own steps must give. */
juce::String convertMarkdown (const juce::String& markdown);
juce::String stripInlineMarkup (const juce::String& text);
void forEachRun (const juce::String& text, const oq::MarkupPieceSink& sink);
void forEachMarkupPiece (const juce::String& markup, const oq::MarkupPieceSink& sink);
juce::StringArray splitMarkupLines (const juce::String& text);

} // namespace oqtest::markupmodel
