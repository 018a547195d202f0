/*
 * Turns a press on a label into a browser launch, after the address has passed a check of its
 * characters, scheme and host. The check runs at the press, so an address that fails it is still
 * shown and underlined but does nothing.
 */
#include "window/HyperlinkLabel.h"

#include "platform/BrowserLauncher.h"

namespace oq
{

HyperlinkLabel::HyperlinkLabel (const juce::URL& urlToOpen, const juce::String& text)
    : juce::Label ("LINK", text.isNotEmpty() ? text : urlToOpen.toString (true)),
      url (urlToOpen)
{
    setInterceptsMouseClicks (true, false);
    setRepaintsOnMouseActivity (true);
}

bool HyperlinkLabel::isOpenableAddress (const juce::URL& address)
{
    const auto text = address.toString (true);

    // One blank, control character or delete character anywhere in the text rejects the whole
    // address.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return false;

    const auto scheme = address.getScheme();
    // The text must really begin with the scheme and "://", so "https:host" without the slashes
    // fails.
    return (scheme.equalsIgnoreCase ("https") || scheme.equalsIgnoreCase ("http"))
        && text.startsWithIgnoreCase (scheme + "://")
        && address.getDomain().isNotEmpty();
}

void HyperlinkLabel::mouseDown (const juce::MouseEvent&)
{
    if (! url.isEmpty() && isOpenableAddress (url))
        platform::startBrowser (url.toString (true));
}

void HyperlinkLabel::paint (juce::Graphics& g)
{
    auto linkFont = getLookAndFeel().getLabelFont (*this);
    linkFont.setUnderline (! url.isEmpty() && isEnabled());

    auto colour = findColour (juce::Label::textColourId);

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    // As many whole lines as fit: a height of 40 with a 15 pixel font gives 2. A label lower than
    // its font still gets one.
    const auto maxLines = juce::jmax (1, (int) ((float) area.getHeight() / linkFont.getHeight()));

    g.setColour (colour);
    g.setFont (linkFont);
    g.drawFittedText (getText(), area, getJustificationType(), maxLines, getMinimumHorizontalScale());
}

} // namespace oq
