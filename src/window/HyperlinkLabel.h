#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** A label that opens a web address in the user's browser when pressed. Only an
    absolute http or https address with a host is opened; anything else (other
    schemes, relative addresses, control characters or blanks) is ignored. Drawn
    underlined while it has an address and is enabled. Message thread.
*/
class HyperlinkLabel : public juce::Label
{
public:
    /** Shows text, or the address itself when text is empty. */
    HyperlinkLabel (const juce::URL& url, const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Whether url is an address this label would open. Any thread. */
    static bool isOpenableAddress (const juce::URL& url);

private:
    juce::URL url;
};

} // namespace oq
