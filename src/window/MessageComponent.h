#pragma once

#include "window/IntrinsicHeightComponent.h"

#include <memory>

namespace oq
{

/** Shows one Markdown text (a prompt, a description, a conversation name) as styled
    text in messageTextColourId, looked up with inheritance so that a parent can colour
    it. The first mouse press turns it, for good, into a read-only text editor holding
    the same styled text, so that the text can be selected and copied.
    Message thread.
*/
class MessageComponent : public IntrinsicHeightComponent
{
public:
    MessageComponent (const juce::String& markdown, bool indented);
    ~MessageComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    int getIntrinsicHeight() override;

    /** Shows a new text; renders again even when it equals the old one. */
    void setText (const juce::String& markdown);

    /** Starts the text 36 px from the left (true) or 8 px (false). */
    void setIndented (bool indented);

    /** The text's opacity, also given to the selectable editor. */
    void setTextAlpha (float alpha);

    const juce::String& getMarkup() const noexcept { return markup; }
    const juce::AttributedString& getAttributedText() const noexcept { return attributedText; }
    bool isSelectable() const noexcept { return selectable; }

    /** Where the text is laid out: from textTop, between the left and right margins. */
    juce::Rectangle<int> getTextArea() const noexcept;
    juce::TextEditor* getSelectableEditor() const noexcept { return selectableEditor.get(); }
    float getTextAlpha() const noexcept { return textAlpha; }

protected:
    /** Lays the text out between these margins from now on, in place of the indent's. */
    void setTextMargins (int left, int right);

private:
    void render (const juce::String& markdownToShow);
    void renderMarkup();
    bool takeFontsFromLookAndFeel();
    void chooseFonts();
    void buildAttributedText();
    void fillSelectableEditor();
    void makeSelectable();
    int getTextX() const noexcept { return leftMargin; }
    int getTextWidth() const noexcept { return getWidth() - leftMargin - rightMargin; }
    void setMarginsOfIndent();

    int intrinsicHeight = 0;
    juce::String markdown;
    bool indented;
    int leftMargin = 0, rightMargin = 0;
    float textAlpha = 1.0f;
    juce::String markup;
    juce::AttributedString attributedText;
    juce::TextLayout textLayout;
    std::unique_ptr<juce::TextEditor> selectableEditor;
    bool selectable = false;
    juce::Font regularFont;
    juce::Font boldFont;
    bool fontsChosen = false;
};

} // namespace oq
