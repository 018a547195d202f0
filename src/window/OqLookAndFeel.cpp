/*
 * Fills JUCE's colour table in the constructor, then paints widgets from colours looked up at
 * paint time. Labels, buttons, scroll bars and title bars are asked for their colours through the
 * component, so a component's own colour wins; tooltips ask the look-and-feel itself. All
 * instances alive together hold one set of embedded fonts, and each text size is a resized copy of
 * a shared font. Label painting runs from drawLabel() into drawLabelText(), while
 * getTooltipBounds() and drawTooltip() both go through layoutTooltipText(), so the measured and
 * the painted text agree.
 */
#include "window/OqLookAndFeel.h"

#include "platform/Typefaces.h"
#include "window/AssistantButton.h"
#include "window/Palette.h"
#include "window/WrappedTextHeight.h"

#include <OqResources.h>

namespace oq
{
namespace
{
    // The font keeps JUCE's default height; the drawing methods choose a size on a copy.
    juce::Font loadFont (const unsigned char* data, int size)
    {
        return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
    }

    // The title is set in the default sans-serif face, not in the embedded monospaced one. Its
    // height also decides the size of the title bar icon.
    juce::Font titleFont()
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold);
    }
} // namespace

// The order of the list matters: getRegularFont() reads entry 0 and getBoldFont() entry 1.
OqLookAndFeel::SharedResources::SharedResources()
    : fonts { loadFont (resources::LiberationMonoRegular_ttf, resources::LiberationMonoRegular_ttfSize),
              loadFont (resources::LiberationMonoBold_ttf, resources::LiberationMonoBold_ttfSize),
              loadFont (resources::LiberationMonoItalic_ttf, resources::LiberationMonoItalic_ttfSize),
              loadFont (resources::LiberationMonoBoldItalic_ttf, resources::LiberationMonoBoldItalic_ttfSize) }
{
}

// The static pointer is weak, so the faces go when their last holder goes; a strong one would keep
// them until the program ends. The lock spans both the check and the creation, so two threads
// arriving together share one object instead of loading the files twice.
std::shared_ptr<OqLookAndFeel::SharedResources> OqLookAndFeel::SharedResources::getInstance()
{
    static juce::SpinLock lock;
    static std::weak_ptr<SharedResources> instance;

    const juce::SpinLock::ScopedLockType scope (lock);

    // Yields an owning pointer in one step, so the object cannot go between the test and the
    // return.
    if (auto existing = instance.lock())
        return existing;

    auto created = std::make_shared<SharedResources>();
    instance = created;
    return created;
}

OqLookAndFeel::OqLookAndFeel()
    : resources (SharedResources::getInstance())
{
    using namespace Palette;

    setDefaultSansSerifTypefaceName (platform::defaultSansSerifTypefaceName());

    // An id without a row here keeps whatever colour the base classes gave it.
    const std::pair<int, juce::Colour> initialColours[] = {
        { chatBackgroundColourId, background },
        { errorColourId, negative },
        { conversationBackgroundColourId, panel },
        { messageTextColourId, accent },
        { promptBackgroundColourId, promptBubble },
        { listScrollBarColourId, surface.withAlpha (0.5f) },
        { presetTextColourId, accent.withAlpha (0.5f) },
        { presetSelectedTextColourId, accent },
        { viewportTopColourId, panelHighlight },
        { viewportBottomColourId, panel },
        { selectorBackgroundColourId, surface },
        { iconColourId, mutedText.withAlpha (0.7f) },
        { iconHighlightColourId, accent },
        { logoColourId, accent },
        { logoSecondaryColourId, juce::Colours::pink },
        { spinnerColourId, accent },
        { headerBackgroundColourId, surface },
        { headerTextColourId, accent },
        { datasetBackgroundColourId, background },
        { loginBackgroundColourId, background },

        { juce::ResizableWindow::backgroundColourId, surface },
        { juce::DocumentWindow::textColourId, text },
        { juce::Label::backgroundColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, text },
        { juce::TextButton::buttonColourId, background },
        { juce::TextButton::buttonOnColourId, accent },
        { juce::TextButton::textColourOffId, accent },
        { juce::TextButton::textColourOnId, juce::Colours::black },
        { juce::TextEditor::backgroundColourId, panel },
        { juce::TextEditor::textColourId, accent },
        { juce::TextEditor::highlightColourId, accent },
        { juce::TextEditor::highlightedTextColourId, ink },
        { juce::CaretComponent::caretColourId, text },
        { juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack },
        { juce::ScrollBar::backgroundColourId, background },
        { juce::ScrollBar::thumbColourId, text },
        { juce::TooltipWindow::backgroundColourId, background },
        { juce::TooltipWindow::textColourId, mutedText },
        { juce::TooltipWindow::outlineColourId, mutedText },
        { juce::ToggleButton::textColourId, text },
        { juce::ToggleButton::tickColourId, accent },
        { juce::ToggleButton::tickDisabledColourId, background },
    };

    for (const auto& [id, colour] : initialColours)
        setColour (id, colour);
}

OqLookAndFeel::~OqLookAndFeel() = default;

void OqLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                   bool, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    // withAlpha() replaces the colour's own alpha, so even a translucent thumb colour is drawn at
    // 0.75, or at 1.0 under the mouse.
    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId).withAlpha (isMouseOver || isMouseDown ? 1.0f : 0.75f));
    g.fillRect (0, thumbStart, width, thumbSize);
}

const juce::Font& OqLookAndFeel::getRegularFont()
{
    return resources->fonts[0];
}

const juce::Font& OqLookAndFeel::getBoldFont()
{
    return resources->fonts[1];
}

void OqLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool highlighted, bool down)
{
    const auto enabled = button.isEnabled();
    // Keyboard focus, also when a child has it, shows as stronger saturation (1.3 against 0.9); a
    // disabled button gets half its colour's alpha.
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                      .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    // A press outranks hovering: with both flags set the contrast is 0.2, not 0.05.
    if (highlighted || down)
        colour = colour.contrasting (down ? 0.2f : 0.05f);

    // Keeps the shape half a pixel inside the bounds on every side: an 80 x 24 button gives 79 x
    // 23 at (0.5, 0.5). The limit below stops an empty button from getting a negative size.
    auto area = button.getLocalBounds().toFloat().translated (0.5f, 0.5f);
    area.setSize (juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f));

    g.setColour (colour);
    g.fillRect (area);

    g.setColour (button.findColour (juce::TextButton::buttonOnColourId).withAlpha (enabled ? 1.0f : 0.5f));
    g.drawRect (area, 1.0f);
}

juce::Font OqLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A 20 px high button gets 12 px text.
    return getRegularFont().withHeight ((float) buttonHeight * 0.6f);
}

void OqLookAndFeel::drawLabelText (juce::Graphics& g, const juce::Label& label, const juce::Font& font,
                                   juce::Rectangle<int> area)
{
    const auto& text = label.getText();
    const auto justification = label.getJustificationType();

    // One line, neither squeezed nor shortened, unless the label wraps (setTextWraps).
    if (! textWraps (label))
    {
        g.setFont (font);
        g.drawText (text, area, justification, false);
        return;
    }

    // The first call breaks the text into lines at the area's width; the second moves the whole
    // block to its place in the area's height, which the first knows nothing of. The glyphs carry
    // their font, so only the colour set by drawLabel() is needed.
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), justification);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification);
    glyphs.draw (g);
}

void OqLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is edited, its text is left to the editor and only the background and the
    // frame are drawn.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        drawLabelText (g, label, getLabelFont (label), textArea);

        // Must follow the text drawing, which needs the text colour; the frame at the end uses the
        // colour set last.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

juce::Font OqLookAndFeel::getLabelFont (juce::Label&)
{
    // The label is ignored, so a font set on it has no effect on its drawing here.
    return getRegularFont().withHeight (12.0f);
}

void OqLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                bool drawTitleTextOnLeft)
{
    if (w == 0 || h == 0)
        return;

    g.fillAll (window.findColour (juce::ResizableWindow::backgroundColourId));

    const auto font = titleFont();
    auto textW = font.getStringWidth (window.getName());
    auto iconW = 0;
    auto iconH = 0;

    if (icon != nullptr)
    {
        iconH = (int) font.getHeight();
        // Scales the icon to the font's height and adds a 4 px gap; multiplying first keeps the
        // integer division exact enough. A 64 x 32 icon at height 16 gives 64 * 16 / 32 + 4 = 36.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
        textW += iconW;
    }

    // Limiting the width first guarantees that the shift below cannot push the title left of
    // titleSpaceX.
    textW = juce::jmin (titleSpaceW, textW);
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    // A title centred in the whole bar may run past its space. With w 400, textW 100 and a space
    // of 200 from 10, it starts at 150 and would end at 250, beyond 210, so it moves to 110.
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        // textW covered icon and name together; from here on it is the name's share alone.
        textX += iconW;
        textW -= iconW;
    }

    g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    g.setFont (font);
    g.drawText (window.getName(), textX, (h - 20) / 2, textW, 20, juce::Justification::centredLeft, true);
}

// The caller takes ownership of the new button. Types other than close go straight to the JUCE V2
// drawing.
juce::Button* OqLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
        return new ExitButton (2);

    return juce::LookAndFeel_V2::createDocumentWindowButton (buttonType);
}

void OqLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int w, int h,
                                                   juce::Button* minimise, juce::Button* maximise,
                                                   juce::Button* close, bool onLeft)
{
    constexpr int size = 16;
    const auto top = y + (h - size) / 2;

    // A window without one of the buttons passes null for it, and the others keep their places.
    const auto place = [top] (juce::Button* button, int left)
    {
        if (button != nullptr)
            button->setBounds (left, top, size, size);
    };

    if (onLeft)
    {
        place (close, x + 4);
        place (minimise, x + 20);
        place (maximise, x + 36);
    }
    else
    {
        // Offsets count from the right edge to each button's left edge. Close ends 8 px before the
        // edge, maximise 4 px before close, and minimise touches maximise.
        place (close, x + w - 24);
        place (maximise, x + w - 44);
        place (minimise, x + w - 60);
    }
}

// Lines wrap at 400 px. Changing the font or this width here changes the tip's size and its
// drawing together.
juce::TextLayout OqLookAndFeel::layoutTooltipText (const juce::String& text)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (text, getRegularFont().withPointHeight (9.0f), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayout (attributed, 400.0f);
    return layout;
}

juce::Rectangle<int> OqLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText);
    // The extra 14 and 6 px become the margins around the text, which drawTooltip() centres in the
    // full size.
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // The tip opens towards the middle of the area: with the centre at 960, a mouse at 1000 and a
    // width of 114, x is 1000 - 12 - 114 = 874. A tip that still sticks out is moved inside
    // afterwards.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - 12 - w : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - 6 - h : screenPos.y + 6;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void OqLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    layoutTooltipText (text).draw (g, juce::Rectangle<int> (width, height).toFloat());
}

} // namespace oq
