#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/** The page that the browser shows after a sign-in attempt, with the message as text
    (never as mark-up). Pure; any thread. */
juce::String makeResultPage (const juce::String& message);

/** The text with the characters & < > " ' written as character references. */
juce::String escapeHtml (const juce::String& text);

} // namespace oq
