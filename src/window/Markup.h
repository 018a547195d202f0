#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace oq
{

/** Turns the service's Markdown into the program's simpler mark-up: "- " list items,
    single asterisks for bold, underscores for italic, "[[address|text]]" links,
    "{{address}}" images and "^"-separated table header rows. Links and images stay
    text: nothing becomes live. Pure; any thread.
*/
juce::String convertMarkdown (const juce::String& markdown);

/** Removes every "*" and "_" and every tag that begins with "<c" or "</c" (colour tags,
    "<code>"). Pure; any thread. */
juce::String stripInlineMarkup (const juce::String& text);

/** Receives one styled piece of shown text: plain (regular face) or bold. */
using MarkupPieceSink = std::function<void (const juce::String& text, bool bold)>;

/** The pieces that a mark-up text shows, in order, line by line: headings in bold,
    numbered and bullet items with a tab after their mark, text between single
    asterisks in bold, the rest plain. Empty pieces are left out. Pure; any thread.
*/
void forEachMarkupPiece (const juce::String& markup, const MarkupPieceSink& sink);

/** The runs of one line's text: bold between pairs of "*", plain elsewhere, each
    through stripInlineMarkup. Empty pieces are left out. Pure; any thread. */
void forEachRun (const juce::String& text, const MarkupPieceSink& sink);

/** Splits at "\n", "\r\n" or "\r": an empty text has no lines, and a text ending with
    a line break has an empty last line. Pure; any thread. */
juce::StringArray splitMarkupLines (const juce::String& text);

} // namespace oq
