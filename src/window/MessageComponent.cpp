/*
 * Shows one Markdown message, drawn as a text layout until the first click and held in a read-only
 * TextEditor, where it can be selected, from then on. The text goes through convertMarkdown into
 * markup, renderMarkup puts it into whichever form is in use, and resized() measures it into
 * intrinsicHeight. Once selectableEditor exists, resized() and paint() leave the attributed text
 * alone, and nothing here switches back. Changes of text or margins end in resized(), so the
 * height is current right after them.
 */
#include "window/MessageComponent.h"

#include "window/ColourLookup.h"
#include "window/Markup.h"
#include "window/OqLookAndFeel.h"

#include <vector>

namespace oq
{
namespace
{
    constexpr float messagePointHeight = 11.0f;
    constexpr int textTop = 10;
} // namespace

MessageComponent::MessageComponent (const juce::String& markdownToShow, bool shouldBeIndented)
    : markdown (markdownToShow), indented (shouldBeIndented)
{
    // This sets the margins without a new layout, so a render must follow, here and in
    // setIndented.
    setMarginsOfIndent();
    render (markdown);
}

MessageComponent::~MessageComponent() = default;

void MessageComponent::setText (const juce::String& markdownToShow)
{
    markdown = markdownToShow;
    render (markdown);
}

void MessageComponent::setIndented (bool shouldBeIndented)
{
    // The early return also keeps margins given to setTextMargins, which a real change of indent
    // overwrites.
    if (shouldBeIndented == indented)
        return;

    indented = shouldBeIndented;
    setMarginsOfIndent();
    render (markdown);
}

void MessageComponent::setMarginsOfIndent()
{
    leftMargin = indented ? 36 : 8;
    rightMargin = indented ? 8 : 36;
}

void MessageComponent::setTextMargins (int left, int right)
{
    leftMargin = left;
    rightMargin = right;
    resized();
    repaint();
}

juce::Rectangle<int> MessageComponent::getTextArea() const noexcept
{
    // Of the 16 taken from the height, 10 lie above the text and 6 below. resized() adds the same
    // 16: text 40 high gives an intrinsic height of 56, and 56 - 16 is 40 again, so the two must
    // change together.
    return { getTextX(), textTop, getTextWidth(), getHeight() - 16 };
}

void MessageComponent::setTextAlpha (float alpha)
{
    if (alpha == textAlpha)
        return;

    textAlpha = alpha;

    // The editor paints itself and needs its own alpha; the drawn text takes textAlpha in paint().
    if (selectableEditor != nullptr)
        selectableEditor->setAlpha (textAlpha);

    repaint();
}

// Holds for the width at the last resized(), so set the width before reading it.
int MessageComponent::getIntrinsicHeight()
{
    return intrinsicHeight;
}

void MessageComponent::render (const juce::String& markdownToShow)
{
    markup = convertMarkdown (markdownToShow);
    renderMarkup();
}

void MessageComponent::renderMarkup()
{
    if (selectable && selectableEditor != nullptr)
        fillSelectableEditor();
    else
        buildAttributedText();

    resized();
    repaint();
}

bool MessageComponent::takeFontsFromLookAndFeel()
{
    auto* oqLookAndFeel = dynamic_cast<OqLookAndFeel*> (&getLookAndFeel());

    if (oqLookAndFeel == nullptr)
        return false;

    regularFont = oqLookAndFeel->getRegularFont().withPointHeight (messagePointHeight);
    boldFont = oqLookAndFeel->getBoldFont().withPointHeight (messagePointHeight);
    fontsChosen = true;
    return true;
}

void MessageComponent::lookAndFeelChanged()
{
    // Called directly because chooseFonts stops once fontsChosen is set and would keep the earlier
    // or fallback fonts.
    takeFontsFromLookAndFeel();

    if (markup.isNotEmpty())
        renderMarkup();
}

void MessageComponent::chooseFonts()
{
    if (fontsChosen || takeFontsFromLookAndFeel())
        return;

    regularFont = juce::Font (11.0f);
    boldFont = regularFont.boldened();
    fontsChosen = true;
}

void MessageComponent::buildAttributedText()
{
    attributedText.clear();
    const auto colour = lookUpColour (*this, OqLookAndFeel::messageTextColourId, true);
    chooseFonts();

    // One text, then its bold ranges: each AttributedString::append copies the whole text.
    juce::StringArray pieces;
    std::vector<juce::Range<int>> boldRanges;
    auto length = 0;

    forEachMarkupPiece (markup, [&pieces, &boldRanges, &length] (const juce::String& text, bool bold)
    {
        const auto end = length + text.length();

        // Bold pieces that touch share one range: "*a**b*" gives 0 to 1 and then 1 to 2, merged
        // into 0 to 2.
        if (bold && ! boldRanges.empty() && boldRanges.back().getEnd() == length)
            boldRanges.back().setEnd (end);
        else if (bold)
            boldRanges.emplace_back (length, end);

        pieces.add (text);
        length = end;
    });

    // The text goes in first, because font and colour apply to characters already present. The
    // bold ranges come last, or the regular font would replace them.
    attributedText.setText (pieces.joinIntoString ({}));
    attributedText.setFont (regularFont);
    attributedText.setColour (colour);

    for (const auto range : boldRanges)
        attributedText.setFont (range, boldFont);
}

void MessageComponent::fillSelectableEditor()
{
    if (selectableEditor == nullptr)
        return;

    auto& editor = *selectableEditor;
    editor.clear();
    const auto colour = lookUpColour (*this, OqLookAndFeel::messageTextColourId, true);
    chooseFonts();

    forEachMarkupPiece (markup, [this, &editor, colour] (const juce::String& text, bool bold)
    {
        // Font and colour act on text inserted afterwards, so they are set before the insertion.
        editor.setFont (bold ? boldFont : regularFont);
        editor.setColour (juce::TextEditor::textColourId, colour);
        editor.moveCaretToEnd();
        editor.insertTextAtCaret (text);
    });
}

void MessageComponent::resized()
{
    const auto textWidth = getTextWidth();

    if (selectableEditor != nullptr)
    {
        auto& editor = *selectableEditor;
        editor.setBounds (getTextX(), textTop, textWidth, getHeight() - 16);
        // The editor is 10000 high while it measures, then shrinks to its text plus 5: text 40
        // high gives an editor of 45 and an intrinsic height of 56.
        editor.setSize (textWidth, 10000);
        const auto textHeight = editor.getTextHeight();
        intrinsicHeight = textHeight + 16;
        editor.setSize (textWidth, textHeight + 5);
        return;
    }

    textLayout.createLayout (attributedText, (float) textWidth);
    intrinsicHeight = (int) textLayout.getHeight() + 16;
}

void MessageComponent::paint (juce::Graphics& g)
{
    if (selectableEditor != nullptr)
        return;

    // The layout sets each run's own colour, which would undo Graphics::setOpacity, so the
    // opacity applies to the whole drawn text as one layer.
    const auto area = getTextArea().toFloat();

    if (textAlpha >= 1.0f)
    {
        textLayout.draw (g, area);
        return;
    }

    g.beginTransparencyLayer (textAlpha);
    textLayout.draw (g, area);
    g.endTransparencyLayer();
}

void MessageComponent::mouseDown (const juce::MouseEvent&)
{
    if (! selectable)
        makeSelectable();
}

void MessageComponent::makeSelectable()
{
    if (selectable)
        return;

    selectable = true;

    selectableEditor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    addAndMakeVisible (*selectableEditor);

    auto& editor = *selectableEditor;
    editor.setReadOnly (true);
    // Must precede the filling, since a single-line editor turns line breaks into spaces.
    // Read-only stops typing but not insertTextAtCaret.
    editor.setMultiLine (true, true);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (false);

    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        editor.setColour (id, juce::Colours::transparentBlack);

    // Without indents and border the text starts at the corner of the editor, where the layout
    // drew it before the click.
    editor.setIndents (0, 0);
    editor.setBorder (juce::BorderSize<int>());
    editor.setAlpha (textAlpha);

    fillSelectableEditor();
    resized();
    repaint();
}

} // namespace oq
