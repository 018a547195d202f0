/*
 * Checks the guided walk that points bubbles at the controls of the assistant window: when it
 * starts, where each bubble sits, and what resizing or releasing the server does to it. A walk
 * starts once the window is visible, the session is signed in and a user record is there, unless
 * the stored flag is "false"; starting it sets that flag. The tests write the flag before they
 * make the server and pump messages before they look, because both the start and each step arrive
 * through the message loop.
 */
#include "AssistantWindowFixture.h"

namespace
{
    class AssistantWindowTutorialTest : public oqtest::AssistantWindowFixture
    {
    protected:
        // The value reaches the disk through a PropertiesFile of its own, so call this before the
        // server is made. A failed ASSERT leaves only this method, and the calling test goes on.
        void storeTutorialFlag (const juce::String& value)
        {
            juce::PropertiesFile file (oq::SettingsFile::getDefaultFile(), {});
            file.setValue (oq::AssistantWindow::tutorialSettingsKey, value);
            ASSERT_TRUE (file.save());
        }

        // The fallback text keeps a missing flag apart from one that is stored as an empty string.
        // Needs a live server.
        juce::String tutorialFlag() const
        {
            return server->getSettingsFile().getValue (oq::AssistantWindow::tutorialSettingsKey, "(absent)");
        }

        // Gives null when no walk is running, so callers check the result before they use it.
        static TutorialManager::Bubble* bubbleOf (oq::AssistantWindow& window)
        {
            auto* overlay = window.getTutorial().getOverlay();
            return overlay != nullptr ? overlay->getBubble() : nullptr;
        }

        /** Signs in, shows the library's window and gives it a user: the walk starts. */
        oq::AssistantWindow& startWalk()
        {
            signIn();
            makeWindowServer();
            auto& window = showWindow();
            giveUser();
            EXPECT_TRUE (oqtest::pumpUntil ([&] { return window.getTutorial().isRunning(); }));
            return window;
        }

        /** Where a bubble for target goes in the window. */
        static juce::Point<int> bubblePlaceFor (oq::AssistantWindow& window, juce::Rectangle<int> target)
        {
            // The bubble is taken as 260 wide and is kept inside the right edge, then inside the
            // left. For the Settings button at x 444 in a window of 500, this gives 500 - 260 =
            // 240.
            const auto x = juce::jmax (0, juce::jmin (target.getX(), window.getWidth() - 260));
            // The bubble goes 90 above its target, or 8 below it if that would leave the window. A
            // title button from y 8 to 24 gives 8 - 90 = -82, so its bubble sits at 24 + 8 = 32.
            const auto above = target.getY() - 90;
            return { x, above < 0 ? target.getBottom() + 8 : above };
        }
    };
} // namespace

TEST_F (AssistantWindowTutorialTest, startsOnTheFirstShowingWithAUserUnlessTheFlagSaysItRan)
{
    struct Case
    {
        const char* stored; // null: no value
        bool runs;
    };

    // The match is exact: "False" and an empty value still let the walk run, and only "false"
    // stops it.
    for (const auto& c : { Case { nullptr, true }, Case { "true", true }, Case { "False", true }, Case { "", true }, Case { "false", false } })
    {
        const auto name = juce::String (c.stored != nullptr ? c.stored : "(absent)");
        // The previous server goes before the file is deleted, since releasing a server saves its
        // settings and could bring the old flag back.
        releaseServer();
        oq::SettingsFile::getDefaultFile().deleteFile();

        if (c.stored != nullptr)
            storeTutorialFlag (c.stored);

        signIn();
        makeWindowServer();
        giveUser();
        auto& window = showWindow();
        // One round of pumping serves both outcomes. Waiting for the walk to run would time out in
        // the case where it must not start.
        ASSERT_TRUE (oqtest::pumpPosted());

        EXPECT_EQ (window.getTutorial().isRunning(), c.runs) << name;
        EXPECT_EQ (tutorialFlag(), "false") << name << ": counts as run as soon as it starts";
    }
}

TEST_F (AssistantWindowTutorialTest, aSignedOutWindowWaitsUntilSignInAndTheUserRecordArrive)
{
    makeWindowServer();
    auto& window = showWindow();
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_FALSE (window.getTutorial().isRunning());
    // Waiting does not count as a run. Were the flag set here, the walk would be lost for a user
    // who signs in later.
    EXPECT_EQ (tutorialFlag(), "(absent)");

    // The lifetime is ten years in seconds, so the session cannot expire during the test.
    ASSERT_TRUE (sessionFile().replaceWithText (oqtest::makeSessionText ("access-1", "refresh-1", 10 * 365 * 24 * 3600)));
    // The callback is called through the Timer base, where it is public, so the test need not wait
    // for the next tick.
    static_cast<juce::Timer&> (*api->getAuth()).timerCallback(); // the session-file poll
    ASSERT_TRUE (oqtest::pumpUntil ([this] { return api->getAuth()->getState() == oq::Auth::State::signedIn; }));
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_FALSE (window.getTutorial().isRunning()) << "no user record yet";

    giveUser();
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return window.getTutorial().isRunning(); }));
    EXPECT_EQ (tutorialFlag(), "false");
}

TEST_F (AssistantWindowTutorialTest, aHiddenWindowDecidesWhenItIsFirstShown)
{
    signIn();
    makeWindowServer();
    giveUser();
    server->setVisible (false);
    auto* window = dynamic_cast<oq::AssistantWindow*> (server->getWindow());
    ASSERT_NE (window, nullptr);
    // A start that was wrongly posted would run here, which gives the next check its meaning:
    // sign-in and user are present, and just the showing is lacking.
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_FALSE (window->getTutorial().isRunning());

    showWindow();
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return window->getTutorial().isRunning(); }));
}

TEST_F (AssistantWindowTutorialTest, theWalkPointsAtTheInputPostNewHistoryAndSettingsInTurn)
{
    auto& window = startWalk();
    ASSERT_TRUE (window.getTutorial().isRunning());

    // The chat's controls count with the page's y but not its x; the input's target is
    // moved left by 40 % of the page's width.
    const auto& chat = window.getChatComponent();
    const auto inChat = [&chat] (juce::Rectangle<int> control, int shiftLeft)
    {
        return control.withPosition (control.getX() - shiftLeft, chat.getY() + control.getY());
    };
    // Input and post are worked out anew at each use, so a layout that changes during the walk is
    // followed. For a page 500 wide the shift is 200: an editor at x 6 gives -194, which is
    // clamped to 0.
    const auto input = [&] { return inChat (chat.getEditor().getBounds(), (int) (0.4 * chat.getWidth())); };
    const auto post = [&] { return inChat (chat.getPostButton().getBounds(), 0); };
    ASSERT_FALSE (input().isEmpty());
    ASSERT_FALSE (post().isEmpty());
    EXPECT_EQ (bubblePlaceFor (window, input()).x, 0) << "the first bubble sits at the left edge";

    struct Step
    {
        const char* text;
        std::function<juce::Point<int>()> bubble;
    };

    // The last three places come from the title buttons at x 16, 42 and 444. The first two fit as
    // they are, the third is pulled back to 240, and all three sit below their buttons at y 32.
    const Step steps[] = { { "Describe your desired sound.", [&] { return bubblePlaceFor (window, input()); } },
                           { "Send it to O.Q.", [&] { return bubblePlaceFor (window, post()); } },
                           { "When you're ready for a new sound, start a new conversation.", [] { return juce::Point<int> (16, 32); } },
                           { "View and load conversation history.", [] { return juce::Point<int> (42, 32); } },
                           { "Change Settings and response detail.", [] { return juce::Point<int> (240, 32); } } };

    for (int i = 0; i < 5; ++i)
    {
        // The bubble is fetched again for each step, since a step may replace the one before.
        auto* bubble = bubbleOf (window);
        ASSERT_NE (bubble, nullptr) << i;
        EXPECT_EQ (window.getTutorial().getCurrentIndex(), i);
        EXPECT_EQ (bubble->getText(), steps[i].text);
        EXPECT_EQ (bubble->getPosition(), steps[i].bubble()) << steps[i].text;

        if (i == 0)
        {
            // The target is moved left of the input, so the arrow points at its left part.
            const auto inputLeft = bubble->getLocalPoint (&window, juce::Point<int> (chat.getEditor().getX() + 20, 0)).x;
            EXPECT_LT (bubble->getArrowTip().x, (float) inputLeft);
            oqtest::saveScreenshot (snapshotWindow (window), "assistant-window-tutorial-step-1");
        }

        if (i == 2)
            oqtest::saveScreenshot (snapshotWindow (window), "assistant-window-tutorial-step-3");

        bubble->getButton().triggerClick();
        // The click is handled later, so the loop waits for the index to move on. After the fifth
        // click the index changes too, which ends the wait although no further bubble follows.
        ASSERT_TRUE (oqtest::pumpUntil ([&] { return window.getTutorial().getCurrentIndex() != i; }));
    }

    EXPECT_FALSE (window.getTutorial().isRunning());
    EXPECT_EQ (window.getTutorial().getOverlay(), nullptr);
}

TEST_F (AssistantWindowTutorialTest, resizingTheWindowDuringTheWalkResizesTheDimmingLayer)
{
    auto& window = startWalk();
    ASSERT_TRUE (window.getTutorial().isRunning());
    auto* bubble = bubbleOf (window);
    ASSERT_NE (bubble, nullptr);
    const auto placed = bubble->getBounds();

    window.setSize (640, 560);
    EXPECT_EQ (window.getTutorial().getOverlay()->getBounds(), window.getLocalBounds());
    // The same bubble with unchanged bounds shows that a resize stretches the layer but does not
    // place the current step again.
    EXPECT_EQ (bubbleOf (window), bubble);
    EXPECT_EQ (bubble->getBounds(), placed);
}

TEST_F (AssistantWindowTutorialTest, releasingTheServerDuringTheWalkEndsItCleanly)
{
    auto& window = startWalk();
    ASSERT_TRUE (window.getTutorial().isRunning());

    auto* bubble = bubbleOf (window);
    ASSERT_NE (bubble, nullptr);
    bubble->getButton().triggerClick(); // its step arrives after the window is gone
    releaseServer();
    ASSERT_TRUE (oqtest::pumpPosted());

    // The late step made no new bubble or layer, and the release saved that the walk ran.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    // The server is gone, so the flag is read from the disk with a new PropertiesFile and not
    // through tutorialFlag.
    EXPECT_EQ (juce::PropertiesFile (oq::SettingsFile::getDefaultFile(), {}).getValue (oq::AssistantWindow::tutorialSettingsKey, "(absent)"),
               "false");
}
