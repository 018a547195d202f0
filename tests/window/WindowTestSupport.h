#pragma once

#include "XlibAllocations.h"
#include "service/RAIIJuceGUI.h"
#include "support/Pump.h"
#include "window/OqLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace oqtest
{

/** JUCE's GUI layer through the library's own guard, and an OqLookAndFeel as the
    default look-and-feel, as the window factory sets it up. */
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gui = GuiLifetimeHolder::get();
        lookAndFeel = std::make_unique<oq::OqLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
        gui.reset();
        EXPECT_TRUE (pumpUntilGuiShutDown());
    }

    std::shared_ptr<RAIIJuceGUI> gui;
    std::unique_ptr<oq::OqLookAndFeel> lookAndFeel;
};

/** Renders the component alone into an ARGB image over transparent black. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
        .convertedToFormat (juce::Image::ARGB);
}

/** Renders the component into an image filled with the background first. */
inline juce::Image snapshotOver (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

/** Saves a screenshot under window-screenshots/ in the test's working folder (the
    build tree), for a person to look at. */
inline void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("window-screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The smallest rectangle holding every pixel that differs from background. */
inline juce::Rectangle<int> boundsOfPixelsOtherThan (const juce::Image& image, juce::Colour background)
{
    juce::Rectangle<int> bounds;
    auto any = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (image.getPixelAt (x, y) == background)
                continue;

            const juce::Rectangle<int> pixel (x, y, 1, 1);
            bounds = any ? bounds.getUnion (pixel) : pixel;
            any = true;
        }
    }

    return bounds;
}

/** Whether a label draws its whole text rather than a line cut at its edge: the drawn
    lines (bands of inked rows), end to end, are about as long as the text is wide in the
    label's font. The label alone, over transparent black. */
inline ::testing::AssertionResult showsItsWholeText (juce::Label& label)
{
    const auto image = snapshot (label);
    const auto textWidth = label.getLookAndFeel().getLabelFont (label).getStringWidthFloat (label.getText());

    int lines = 0;
    int drawnLength = 0;
    juce::Rectangle<int> line;

    const auto endLine = [&]
    {
        if (! line.isEmpty())
        {
            ++lines;
            drawnLength += line.getWidth();
        }

        line = {};
    };

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto row = boundsOfPixelsOtherThan (image.getClippedImage ({ 0, y, image.getWidth(), 1 }),
                                                  juce::Colours::transparentBlack);

        if (row.isEmpty())
            endLine();
        else
            line = line.isEmpty() ? row.withY (y) : line.getUnion (row.withY (y));
    }

    endLine();

    auto result = (float) drawnLength >= 0.9f * textWidth ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << lines << " lines of " << drawnLength << " px in all, for a text " << textWidth << " px wide";
}

/** The pixel with the highest alpha, or transparent black in an empty image. */
inline juce::Colour mostOpaquePixel (const juce::Image& image)
{
    juce::Colour best = juce::Colours::transparentBlack;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);

    return best;
}

/** Number of pixels that differ from background. */
inline int countPixelsOtherThan (const juce::Image& image, juce::Colour background)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                ++count;

    return count;
}

/** Whether every channel of a lies within tolerance of b's (premultiplied pixels round). */
inline bool coloursNear (juce::Colour a, juce::Colour b, int tolerance = 4)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

#define OQ_EXPECT_COLOUR_NEAR(actual, expected) \
    EXPECT_TRUE (oqtest::coloursNear ((actual), (expected))) \
        << (actual).toDisplayString (true) << " vs " << (expected).toDisplayString (true)

/** A mouse event on component at x, y; dragged when the press was elsewhere. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> pressedAt, bool wasDragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, pressedAt, now, 1, wasDragged);
}

using oqhost::IgnoreXlibAllocations;

/** A clock that tests set by hand. */
struct FakeClock
{
    static inline juce::uint32 now = 0;
    static juce::uint32 read() { return now; }
};

} // namespace oqtest
