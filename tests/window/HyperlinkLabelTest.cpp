/*
 * Checks which addresses a link label agrees to open, what it shows and how it is drawn. For the
 * opening tests the fixture puts a small script in place of the browser through the BROWSER
 * variable; a press starts it as a separate process, and the test waits for the file it writes.
 * The folder, the script and the variable must be ready before a label is pressed.
 */
#include "WindowTestSupport.h"

#include "window/HyperlinkLabel.h"

#include <cstdlib>

namespace
{
    class HyperlinkLabelTest : public oqtest::WindowTest
    {
    protected:
        void SetUp() override
        {
            oqtest::WindowTest::SetUp();
            // Only picks an unused name; the directory itself is made by the next call.
            folder = juce::File::createTempFile ("links");
            folder.createDirectory();
            // Not created here, so its existence later proves that the browser was started.
            record = folder.getChildFile ("opened.txt");

            // A stand-in browser that writes down the address it was given.
            browser = folder.getChildFile ("browser");
            // Writes its first argument unchanged and appends it, so each opening adds a line. The
            // line ending is given because JUCE would otherwise write carriage returns, which
            // break the first line of a shell script.
            browser.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
            browser.setExecutePermission (true);
            ::setenv ("BROWSER", browser.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            ::unsetenv ("BROWSER");
            folder.deleteRecursively();
            oqtest::WindowTest::TearDown();
        }

        void click (oq::HyperlinkLabel& label)
        {
            label.mouseDown (oqtest::mouseEventAt (label, { 2.0f, 2.0f }, { 2.0f, 2.0f }, false));
        }

        juce::File folder, record, browser;
    };
} // namespace

TEST_F (HyperlinkLabelTest, opensOnlyAbsoluteWebAddressesWithAHost)
{
    // The scheme is compared without regard to case and a host is required. Spaces and control
    // characters are refused, while shell characters after the host are allowed, since the address
    // is handed over as a single argument.
    const std::pair<const char*, bool> cases[] = {
        { "https://example.com/page?q=1", true },
        { "http://example.com", true },
        { "HTTPS://example.com", true },
        { "https://", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "mailto:someone@example.com", false },
        { "ftp://example.com", false },
        { "oq-custom://x", false },
        { "example.com/page", false },
        { "https://exa mple.com", false },
        { "https://example.com/\n", false },
        { "https://example.com/$(id)`id`", true },
        { "", false },
    };

    for (const auto& [address, openable] : cases)
        EXPECT_EQ (oq::HyperlinkLabel::isOpenableAddress (juce::URL (address)), openable) << address;
}

TEST_F (HyperlinkLabelTest, showsTheAddressWhenGivenNoTextAndOpensItOnPress)
{
    // If a shell ever read this address, the part in brackets would create a file named x in the
    // working directory; the last check looks for it.
    const juce::URL url ("https://example.com/a?b=$(touch%20x)`id`\"");
    oq::HyperlinkLabel label (url, {});
    label.setBounds (0, 0, 300, 20);
    EXPECT_EQ (label.getName(), "LINK");
    EXPECT_EQ (label.getText(), url.toString (true));

    click (label);
    // The script runs in its own process, so it may take a while; five seconds is the limit.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    EXPECT_EQ (record.loadFileAsString().trimEnd(), url.toString (true)) << "passed as one argument, no shell";
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("x").exists());
}

TEST_F (HyperlinkLabelTest, ignoresPressesWithoutAnOpenableAddress)
{
    oq::HyperlinkLabel empty (juce::URL(), "text");
    oq::HyperlinkLabel local (juce::URL ("file:///bin/sh"), "local");
    click (empty);
    click (local);

    oq::HyperlinkLabel good (juce::URL ("https://example.com"), "good");
    // Pressed last, so its record ends the wait. A line added by one of the presses before it
    // would break the exact comparison below.
    click (good);
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return record.existsAsFile(); }, 5000));
    EXPECT_EQ (record.loadFileAsString().trimEnd(), "https://example.com") << "only the last press opened anything";
}

TEST_F (HyperlinkLabelTest, isUnderlinedOnlyWithAnAddressWhileEnabled)
{
    // Both labels have the same text and size, so the underline alone can make their drawings
    // differ.
    oq::HyperlinkLabel link (juce::URL ("https://example.com"), "link text");
    oq::HyperlinkLabel plain (juce::URL(), "link text");

    for (auto* label : { &link, &plain })
        label->setBounds (0, 0, 200, 20);

    const auto underlined = oqtest::snapshot (link);
    const auto notUnderlined = oqtest::snapshot (plain);
    oqtest::saveScreenshot (underlined, "hyperlink");

    const auto linkInk = oqtest::boundsOfPixelsOtherThan (underlined, juce::Colours::transparentBlack);
    const auto plainInk = oqtest::boundsOfPixelsOtherThan (notUnderlined, juce::Colours::transparentBlack);
    EXPECT_GT (linkInk.getBottom(), plainInk.getBottom()) << "the underline lies below the text";
    EXPECT_GT (oqtest::countPixelsOtherThan (underlined, juce::Colours::transparentBlack),
               oqtest::countPixelsOtherThan (notUnderlined, juce::Colours::transparentBlack));

    link.setEnabled (false);
    const auto disabled = oqtest::snapshot (link);
    // With the underline gone the drawing ends where the plain text does. The text is drawn at
    // half strength: 0.5 of 255 is about 128.
    EXPECT_EQ (oqtest::boundsOfPixelsOtherThan (disabled, juce::Colours::transparentBlack).getBottom(), plainInk.getBottom());
    EXPECT_NEAR (oqtest::mostOpaquePixel (disabled).getAlpha(), 128, 1);
}
