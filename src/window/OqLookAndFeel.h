#pragma once

#include "window/BaseLookAndFeel.h"

#include <array>
#include <memory>

namespace oq
{

/** The look-and-feel of the assistant window and the dataset pages: the dark palette,
    the program's colour ids, Liberation Mono from the embedded font files, and the
    drawing of labels, text buttons, scroll bars, the title bar and tooltips.
    Make, use and destroy it on the message thread.
*/
class OqLookAndFeel : public BaseLookAndFeel
{
public:
    /** The program's own colour ids, looked up through JUCE's colour lookup. */
    enum ColourIds
    {
        chatBackgroundColourId = 0x2000000,
        errorColourId = 0x2000003,
        conversationBackgroundColourId = 0x2000004,
        messageTextColourId = 0x2000005,
        promptBackgroundColourId = 0x2000006,
        listScrollBarColourId = 0x2000007,
        presetTextColourId = 0x2000008,
        presetSelectedTextColourId = 0x2000009,
        viewportTopColourId = 0x200000a,
        viewportBottomColourId = 0x200000b,
        selectorBackgroundColourId = 0x200000c,
        iconColourId = 0x200000d,
        iconHighlightColourId = 0x200000e,
        logoColourId = 0x200000f,
        logoSecondaryColourId = 0x2000010,
        spinnerColourId = 0x2000013,
        headerBackgroundColourId = 0x2000014,
        headerTextColourId = 0x2000015,
        datasetBackgroundColourId = 0x2000016,
        loginBackgroundColourId = 0x2000017,
        treeNodeColourId = 0x2000018,
        treeBranchColourId = 0x2000019
    };

    /** The four Liberation Mono faces (regular, bold, italic, bold italic), loaded from the
        embedded font files once for every look-and-feel alive at the same time.
    */
    class SharedResources
    {
    public:
        SharedResources();

        /** The object that every living look-and-feel shares, or a new one when none
            lives. Any thread. */
        static std::shared_ptr<SharedResources> getInstance();

        std::array<juce::Font, 4> fonts;
    };

    OqLookAndFeel();
    ~OqLookAndFeel() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    const juce::Font& getRegularFont() override;
    const juce::Font& getBoldFont() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    static void drawLabelText (juce::Graphics&, const juce::Label&, const juce::Font&, juce::Rectangle<int> area);

    juce::TextLayout layoutTooltipText (const juce::String& text);

    std::shared_ptr<SharedResources> resources;
};

} // namespace oq
