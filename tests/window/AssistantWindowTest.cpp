/*
 * Drives a real assistant window on the desktop through its server and reads back what the window
 * then shows. The tests cover which page and title buttons appear for a mix of sign-in, user
 * record and view mode, where the title-bar controls sit, and how sizes, screen scale, floating
 * and closing behave. The server's window comes into being with the first setVisible; signIn goes
 * before makeWindowServer and giveUser after it. Clicks, sign-out and window-manager requests take
 * effect through the message loop, so they are waited for with pumpUntil, while view changes are
 * checked straight after the call.
 */
#include "AssistantWindowFixture.h"
#include "NativeSizeLog.h"
#include "XRequestCount.h"
#include "platform/WindowAbove.h"

namespace
{
    using oq::ViewMode;

    class AssistantWindowTest : public oqtest::AssistantWindowFixture
    {
    protected:
        // New and History share one expected visibility because they appear and vanish together.
        // Settings has no parameter: it has to be visible in each state a test passes through. The
        // text in where tells apart the several calls made from one test.
        static void expectTitleButtons (oq::AssistantWindow& window, bool newAndHistoryVisible, const char* where)
        {
            EXPECT_EQ (window.getNewButton().isVisible(), newAndHistoryVisible) << where;
            EXPECT_EQ (window.getHistoryButton().isVisible(), newAndHistoryVisible) << where;
            EXPECT_TRUE (window.getSettingsButton().isVisible()) << where;
        }

        // triggerClick posts the click instead of running it, so the effect shows only after
        // messages have been pumped. The condition must be false before the click, or the wait
        // could end before the click has been handled.
        static void click (juce::Button& button, const std::function<bool()>& done)
        {
            button.triggerClick();
            EXPECT_TRUE (oqtest::pumpUntil (done));
        }
    };
} // namespace

TEST_F (AssistantWindowTest, theFirstShowMakesOneHiddenWindowOnTheDesktopThatOnlyTheServerShows)
{
    makeWindowServer();
    EXPECT_EQ (server->getWindow(), nullptr);

    server->setVisible (false);
    auto* window = dynamic_cast<oq::AssistantWindow*> (server->getWindow());
    ASSERT_NE (window, nullptr) << "a first call that hides still makes the window";
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getName(), "");
    EXPECT_EQ (window->getTitleBarHeight(), 32);
    EXPECT_EQ (window->getBounds().getWidth(), 500);
    EXPECT_EQ (window->getBounds().getHeight(), 500);
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 300);
    EXPECT_EQ (window->getConstrainer()->getMaximumHeight(), 10000);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &window->getLookAndFeel()) << "its look-and-feel is JUCE's default";
    // Both flags start as true, so the check below can pass only if the call wrote false into
    // them. A logo that takes no clicks leaves the mouse to the title bar beneath it.
    bool logoClicks = true, childClicks = true;
    window->getLogo().getInterceptsMouseClicks (logoClicks, childClicks);
    EXPECT_FALSE (logoClicks || childClicks);

    showWindow();
    // The same pointer and a count of one show that the hidden window was reused and not replaced
    // by the first real show.
    EXPECT_EQ (server->getWindow(), window);
    EXPECT_EQ (windowsMade, 1);
}

TEST_F (AssistantWindowTest, theNativeWindowIsGivenOnlyItsOwnSize)
{
    // A size asked for on the way there reaches the X server too, and a busy window
    // manager can report it after the newer one was asked for: JUCE would then keep it.
    oqtest::NativeSizeLog sizes;
    // The log exists before the window does, so that sizes asked for while the window is being
    // created are counted too.
    makeWindowServer();
    auto& window = showWindow();

    // The joined list must be this one entry. A second size, even one asked for before the right
    // one, would lengthen the text and fail the comparison.
    EXPECT_EQ (sizes.sizesUntil (window.getWindowHandle(), 500, 500).joinIntoString (", "), "500 x 500");
    EXPECT_EQ (window.getBounds().getWidth(), 500);
}

TEST_F (AssistantWindowTest, signedOutTheContentIsTheSignInPageWhateverTheViewAndOnlySettingsShows)
{
    makeWindowServer();
    auto& window = showWindow();
    // A user record without a sign-in separates the two decisions: the sign-in picks the page,
    // while the user record and the view pick the title buttons. That is why New and History can
    // show above the sign-in page.
    giveUser();

    for (const auto view : { ViewMode::chat, ViewMode::history, ViewMode::datasets })
    {
        server->setViewMode (view);
        EXPECT_EQ (window.getContentComponent(), &window.getLoginComponent()) << (int) view;
        expectTitleButtons (window, view != ViewMode::datasets, "signed out with a user");
    }

    // The view goes back to chat first. Left on datasets, the buttons would be hidden anyway and
    // the next check would say nothing about the missing user.
    server->setViewMode (ViewMode::chat);
    server->setUser (nullptr);
    expectTitleButtons (window, false, "signed out");
    oqtest::saveScreenshot (snapshotWindow (window), "assistant-window-signed-out");
}

TEST_F (AssistantWindowTest, signedInThePageFollowsTheViewAndTheButtonsWaitForTheUserRecord)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();

    // Being signed in is enough for the chat page. The buttons need the user record as well, so at
    // this point the page is right but New is still hidden and disabled.
    EXPECT_EQ (window.getContentComponent(), &window.getChatComponent());
    expectTitleButtons (window, false, "before the user record");
    EXPECT_FALSE (window.getNewButton().isEnabled());

    giveUser();
    expectTitleButtons (window, true, "with the user record");
    EXPECT_TRUE (window.getNewButton().isEnabled());
    EXPECT_TRUE (window.getHistoryButton().isEnabled());
    EXPECT_FLOAT_EQ (window.getNewButton().getAlpha(), 1.0f);
    EXPECT_FALSE (window.getHistoryButton().getToggleState());

    server->setViewMode (ViewMode::history);
    EXPECT_EQ (window.getContentComponent(), &window.getHistoryComponent());
    // The toggle state mirrors the view mode, also when the mode was changed through the server
    // and not by a press of the button.
    EXPECT_TRUE (window.getHistoryButton().getToggleState());
    expectTitleButtons (window, true, "history");

    server->setViewMode (ViewMode::datasets);
    EXPECT_EQ (window.getContentComponent(), &window.getDatasetComponent());
    expectTitleButtons (window, false, "datasets");
    EXPECT_FALSE (window.getHistoryButton().getToggleState());

    server->setViewMode (ViewMode::chat);
    EXPECT_EQ (window.getContentComponent(), &window.getChatComponent());
    oqtest::saveScreenshot (snapshotWindow (window), "assistant-window-chat");
}

TEST_F (AssistantWindowTest, signingOutShowsTheSignInPageAgain)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();

    api->getAuth()->signOut (false);
    // The page is waited for, since nothing here pumps messages between the sign-out and the
    // check.
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return window.getContentComponent() == &window.getLoginComponent(); }));
}

TEST_F (AssistantWindowTest, theHistoryButtonOpensTheHistoryAndPressedAgainReturnsToTheChat)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();

    // The wait watches the server's view mode, and the page is then checked without more pumping.
    // The window must therefore have swapped its content by the time the wait ends.
    click (window.getHistoryButton(), [this] { return server->getViewMode() == ViewMode::history; });
    EXPECT_EQ (window.getContentComponent(), &window.getHistoryComponent());

    click (window.getHistoryButton(), [this] { return server->getViewMode() == ViewMode::chat; });
    EXPECT_EQ (window.getContentComponent(), &window.getChatComponent());
}

TEST_F (AssistantWindowTest, theNewButtonStartsALocalConversationWithTheDefaultSettingsApplied)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();

    const auto before = server->getCurrentConversation();
    // Settings may already have been applied while the server started, so the test compares with
    // this count instead of expecting a total of one.
    const auto appliedBefore = client.callsOf ("applySettings").size();

    click (window.getNewButton(), [&] { return server->getCurrentConversation() != before; });
    ASSERT_NE (server->getCurrentConversation(), nullptr);
    EXPECT_FALSE (server->isSoundModified());

    const auto applied = client.callsOf ("applySettings");
    // This has to be an ASSERT: back() below needs a vector that is not empty. Exactly one more
    // call also rules out the defaults being applied twice for one click.
    ASSERT_EQ (applied.size(), appliedBefore + 1);
    // Both sides are parsed before they are compared, so the check is on the values and not on the
    // text of the JSON.
    EXPECT_TRUE (oqtest::sameJson (oqtest::json (applied.back().text), oqtest::json (defaultSettings)));
}

TEST_F (AssistantWindowTest, titleBarControlsSitInTheirSlotsAndShrinkWithANarrowWindow)
{
    makeWindowServer();
    auto& window = showWindow();

    struct Case
    {
        int width;
        juce::Rectangle<int> logo, newButton, history, settings;
    };

    // The logo is 100 wide and centred: (500 - 100) / 2 = 200 and (300 - 100) / 2 = 100. New and
    // History keep their distance from the left edge, while Settings keeps 56 from the right edge:
    // 500 - 56 = 444 and 300 - 56 = 244. The second width is the smallest the window's constrainer
    // allows.
    for (const auto& c : { Case { 500, { 200, 4, 100, 24 }, { 16, 8, 16, 16 }, { 42, 8, 28, 16 }, { 444, 8, 16, 16 } },
                           Case { 300, { 100, 4, 100, 24 }, { 16, 8, 16, 16 }, { 42, 8, 28, 16 }, { 244, 8, 16, 16 } } })
    {
        window.setSize (c.width, 400);
        EXPECT_EQ (window.getLogo().getBounds(), c.logo) << c.width;
        EXPECT_EQ (window.getNewButton().getBounds(), c.newButton) << c.width;
        EXPECT_EQ (window.getHistoryButton().getBounds(), c.history) << c.width;
        EXPECT_EQ (window.getSettingsButton().getBounds(), c.settings) << c.width;

        // The close button is placed by the look-and-feel inside JUCE's title-bar area.
        auto* close = window.getCloseButton();
        ASSERT_NE (close, nullptr);
        const auto titleBar = window.getTitleBarArea();
        // The button is 16 wide with 8 to its right, hence 24 from the title bar's right edge. In
        // a bar 32 high, 8 above a button of 16 centres it.
        EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (titleBar.getRight() - 24, titleBar.getY() + 8, 16, 16)) << c.width;
    }
}

TEST_F (AssistantWindowTest, titleBarIconsComeFromTheEmbeddedPicturesInTheIconColours)
{
    makeWindowServer();
    auto& window = showWindow();

    for (auto* button : { &window.getNewButton(), &window.getHistoryButton(), &window.getSettingsButton() })
    {
        ASSERT_NE (button->getNormalImage().isValid(), false);
        EXPECT_GT (button->getNormalImage().getWidth(), 16) << "drawn scaled down from the full picture";
    }

    // The muted grey icon shows over the title bar's fill.
    const auto titleBar = window.findColour (juce::ResizableWindow::backgroundColourId);
    const auto image = snapshotWindow (window).getClippedImage (window.getSettingsButton().getBounds());
    // The button covers 16 x 16 = 256 pixels. More than 20 that differ from the fill show that
    // something was drawn there, without tying the test to the exact shape.
    EXPECT_GT (oqtest::countPixelsOtherThan (image, titleBar), 20);

    // The search starts from the title bar's own colour. If no pixel is brighter, the result stays
    // at that colour and the brightness check below fails, as it should for a missing icon.
    auto brightest = titleBar;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                brightest = image.getPixelAt (x, y);

    EXPECT_GT (brightest.getBrightness(), titleBar.getBrightness() + 0.3f) << brightest.toDisplayString (true);
    // In a grey the three channels are equal, which gives a saturation of 0. The margin of 0.1
    // leaves room for blending at the icon's edges.
    EXPECT_LT (brightest.getSaturation(), 0.1f) << "grey, not the highlight's colour";
}

TEST_F (AssistantWindowTest, theLogoSweepsInColourOnlyWhileTheServerIsBusy)
{
    makeWindowServer();
    auto& window = showWindow();
    auto& logo = window.getLogo();
    const auto icon = window.findColour (oq::OqLookAndFeel::iconColourId);

    EXPECT_EQ (logo.findColour (oq::OqLookAndFeel::logoColourId), icon);
    EXPECT_EQ (logo.findColour (oq::OqLookAndFeel::logoSecondaryColourId), icon);

    // The server is given the address of this variable, not its value, so removeBusy has to get
    // the same address that addBusy got.
    const int token = 0;
    server->addBusy (&token);
    // While busy, the logo's own colours are removed, not overwritten with the accent, so
    // findColour falls through to the look-and-feel. When the server is idle again, both are set
    // back to the icon colour, which leaves the sweep without a visible colour.
    EXPECT_FALSE (logo.isColourSpecified (oq::OqLookAndFeel::logoColourId));
    EXPECT_FALSE (logo.isColourSpecified (oq::OqLookAndFeel::logoSecondaryColourId));
    EXPECT_NE (logo.findColour (oq::OqLookAndFeel::logoColourId), icon) << "the look-and-feel's accent";

    server->removeBusy (&token);
    EXPECT_EQ (logo.findColour (oq::OqLookAndFeel::logoColourId), icon);
    EXPECT_EQ (logo.findColour (oq::OqLookAndFeel::logoSecondaryColourId), icon);
}

TEST_F (AssistantWindowTest, closingOnlyHidesAndShowingAgainKeepsThePageAndTheTutorial)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();
    // The walk must be running before the window closes, or the checks at the end could not show
    // that hiding leaves it alone. Its step is still the first, index 0, after the window returns.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return window.getTutorial().isRunning(); }));
    server->setViewMode (ViewMode::history);

    window.closeButtonPressed();
    EXPECT_TRUE (oqtest::pumpUntil ([this] { return ! server->isVisible(); }));
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (server->getWindow(), &window);
    // One call for the show and one for the hide make at least two. The lower bound allows for
    // further reports.
    EXPECT_TRUE (client.callsOf ("assistantVisibilityChanged").size() >= 2);

    showWindow();
    EXPECT_EQ (windowsMade, 1);
    EXPECT_EQ (window.getContentComponent(), &window.getHistoryComponent());
    EXPECT_TRUE (window.getTutorial().isRunning());
    EXPECT_EQ (window.getTutorial().getCurrentIndex(), 0);
}

TEST_F (AssistantWindowTest, aChangeOfRoundsInAListedConversationUpdatesTheButtons)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();

    auto conversation = server->getCurrentConversation();
    ASSERT_NE (conversation, nullptr);
    // The test is about a conversation in the server's list, so it first makes sure that the
    // current one is there.
    ASSERT_EQ (server->getConversations().front(), conversation);

    window.getNewButton().setVisible (false); // out of step until the window updates its buttons
    conversation->addGeneratingRound ("a warm pad");
    // There is no pumping before this check, so the window has to update its buttons within
    // addGeneratingRound itself.
    EXPECT_TRUE (window.getNewButton().isVisible());
}

TEST_F (AssistantWindowTest, boundsFromTheHostArePhysicalPixelsPlacedAtTheScreensScale)
{
    // The lookup stands in for the real screen and must be set before the window is shown, because
    // the first show reads the scale and makes it the desktop's global factor.
    WinDPIHelper::setScaleLookup ([] (juce::Component*) { return 1.5f; });

    juce::Component plain;
    WinDPIHelper::setScaledBounds (plain, 100, 100, 500, 500);
    // 100 / 1.5 = 66.67 becomes 66 and 500 / 1.5 = 333.33 becomes 333: fractions are cut off, not
    // rounded.
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (66, 66, 333, 333));

    makeWindowServer();
    server->setBounds (100, 100, 500, 500);
    auto& window = showWindow();
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);

    // These numbers divide by 1.5 without a remainder (30 to 20, 60 to 40, 600 to 400, 450 to
    // 300), and the width stays above the window's minimum of 300, so neither truncation nor the
    // constrainer affects the result.
    server->setBounds (30, 60, 600, 450);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (20, 40, 400, 300));
}

TEST (WinDPIHelper, scaledBoundsClampTheScaleAndTruncateEachQuotient)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> expected;
    };

    // The scale is clamped to 0.25 to 8 before the division. A scale of 0.1 counts as 0.25, so 100
    // becomes 400 and 500 becomes 2000. A scale of 10 counts as 8, so 100 becomes 12 (from 12.5)
    // and 500 becomes 62 (from 62.5).
    for (const auto& c : { Case { 1.0f, { 100, 100, 500, 500 } }, Case { 1.5f, { 66, 66, 333, 333 } },
                           Case { 0.1f, { 400, 400, 2000, 2000 } }, Case { 10.0f, { 12, 12, 62, 62 } },
                           Case { 2.0f, { 50, 50, 250, 250 } } })
        EXPECT_EQ (WinDPIHelper::scaledBounds (c.scale, 100, 100, 500, 500), c.expected) << c.scale;

    // -100 / 1.5 = -66.67 must give -66; rounding down would give -67. A width of 1 shrinks to 0,
    // so a result can be empty.
    EXPECT_EQ (WinDPIHelper::scaledBounds (1.5f, -100, 0, 1, 2), juce::Rectangle<int> (-66, 0, 0, 1)) << "toward zero";

    // Unlike the clamp above, this range leaves out its ends: 0.25 and 8 are usable as divisors
    // but are not applied as a screen's scale.
    for (const auto& [scale, applicable] : { std::pair (1.0f, true), std::pair (7.99f, true), std::pair (0.26f, true),
                                             std::pair (0.25f, false), std::pair (8.0f, false), std::pair (0.0f, false) })
        EXPECT_EQ (WinDPIHelper::isApplicableScale (scale), applicable) << scale;
}

TEST_F (AssistantWindowTest, theScreenLookupGivesOneWithoutANativeWindowAndAWholeFactorForTheDisplay)
{
    juce::Component plain;
    EXPECT_FLOAT_EQ (WinDPIHelper::getScaleForWindow (nullptr), 1.0f);
    EXPECT_FLOAT_EQ (WinDPIHelper::getScaleForWindow (&plain), 1.0f);

    makeWindowServer();
    auto& window = showWindow();
    const auto scale = WinDPIHelper::getScaleForWindow (&window);
    EXPECT_GE (scale, 1.0f);
    EXPECT_FLOAT_EQ (scale, std::round (scale));
    EXPECT_TRUE (window.isDpiScaleApplied());
}

TEST_F (AssistantWindowTest, theScreenScaleIsAppliedOnceAndOnlyInsideTheOpenRange)
{
    struct Case
    {
        float scale;
        bool applied;
    };

    makeWindowServer();

    for (const auto& c : { Case { 1.0f, true }, Case { 1.5f, true }, Case { 7.99f, true }, Case { 0.25f, false },
                           Case { 8.0f, false }, Case { 0.1f, false }, Case { 12.0f, false } })
    {
        // The global factor belongs to the whole process, so each case has to undo what the one
        // before it left behind.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        // The scale is copied into the lambda, because the lookup stays installed after this pass
        // of the loop has ended.
        WinDPIHelper::setScaleLookup ([s = c.scale] (juce::Component*) { return s; });

        // Whether the scale was applied is remembered per window, so each case needs a new one. It
        // is made directly, and the server's own window plays no part.
        auto window = oq::createAssistantWindow (*server, {});
        window->setVisible (true);
        EXPECT_EQ (window->isDpiScaleApplied(), c.applied) << c.scale;
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.applied ? c.scale : 1.0f) << c.scale;

        // A second show now meets a scale of 2. A window that took 1.5 keeps 1.5, while one that
        // refused 8 is still waiting and takes 2. The case of 1 also counts as applied, although
        // the factor did not change, and stays at 1.
        WinDPIHelper::setScaleLookup ([] (juce::Component*) { return 2.0f; });
        window->setVisible (false);
        window->setVisible (true);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.applied ? c.scale : 2.0f)
            << c.scale << ": applied once, or at the first scale in range";
    }
}

TEST_F (AssistantWindowTest, theWindowFloatsAboveOthersExactlyWhileTheHostIsInFront)
{
    makeWindowServer();
    auto& window = showWindow();
    // The check shares ownership of the flag, so the flag lives as long as the window may call it,
    // even after this test's own pointer is gone.
    auto inFront = std::make_shared<std::atomic<bool>> (true);
    window.getAlwaysOnTop().setForegroundCheck ([inFront] { return inFront->load(); });
    // JUCE can make a new native window when the always-on-top state changes. The handle is kept
    // so that the last check can show that this did not happen.
    auto* const nativeWindow = window.getPeer()->getNativeHandle();

    EXPECT_TRUE (oqtest::pumpUntil ([&] { return oq::platform::isKeptAbove (*window.getPeer()); }));

    inFront->store (false);
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return ! oq::platform::isKeptAbove (*window.getPeer()); }));
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getPeer()->getNativeHandle(), nativeWindow);
}

TEST_F (AssistantWindowTest, theHistoryIsMadeAgainEachTimeTheWindowShowsIt)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();
    // This refers to the component's own container, so it shows the new entries after each
    // rebuild. A copy of one entry's pointer would not.
    const auto& entries = window.getHistoryComponent().getEntries();

    for (int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE (pass);
        server->setViewMode (ViewMode::history);
        server->setViewMode (ViewMode::chat);
        ASSERT_FALSE (entries.empty());
        // A SafePointer turns null when its component is deleted, which lets the test see that the
        // old entry is gone without touching freed memory.
        juce::Component::SafePointer<juce::Component> madeBefore (entries.front().get());

        server->setViewMode (ViewMode::history);
        ASSERT_EQ (window.getContentComponent(), &window.getHistoryComponent());
        EXPECT_EQ (madeBefore, nullptr) << "the entries (and their ages) are made again";
        EXPECT_FALSE (entries.empty());
    }
}

TEST_F (AssistantWindowTest, theShownHistoryIsMadeAndLaidOutWithoutAnXRequestPerEntry)
{
    signIn();
    makeWindowServer();
    auto& window = showWindow();
    giveUser();
    server->setViewMode (ViewMode::history);
    auto& history = window.getHistoryComponent();
    // The page has to be on screen, or changes to its components might send nothing to the X
    // server and the counts would prove little.
    ASSERT_TRUE (history.isShowing());

    for (int i = 0; i < 200; ++i)
        server->startLocalConversation (false, "Sound " + juce::String (i), {}, false);

    ASSERT_GT (history.getEntries().size(), 200u);
    const auto made = [&] { history.updateEntries(); };
    // JUCE skips the layout when a component is given the size it already has, so the height
    // changes by one pixel to force it.
    const auto laidOut = [&] { history.setSize (history.getWidth(), history.getHeight() - 1); };

    for (const auto& [what, work] : { std::pair<const char*, std::function<void()>> { "made", made }, { "laid out", laidOut } })
    {
        SCOPED_TRACE (what);
        const auto before = oqtest::xRequestsSent();
        work();
        // With more than 200 entries, even a single request per entry would go far past this
        // limit.
        EXPECT_LT (oqtest::xRequestsSent() - before, 20u) << "a few for the page, none per entry";
    }

    EXPECT_TRUE (history.getContent().isShowing()) << "shown again after the work";
}
