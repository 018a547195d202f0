/*
 * Checks that the sign-in page follows its Auth: each state has its own status text and at most
 * one button, and an error takes the place of both until it is dismissed. A test prepares the
 * session file, makes the Auth that reads it, builds the page on it and then changes the Auth, so
 * the page has to learn of the change by itself. Changes made by a direct call show at once, while
 * button clicks and the end of a sign-out need the message loop to run. The remaining tests cover
 * layout, painting and the page's lifetime.
 */
#include "LoginPageSupport.h"

#include "window/Palette.h"

namespace
{
    using State = oq::Auth::State;
    using oqtest::findButton;
    using oqtest::statusOf;
    using oqtest::visibleButtons;

    class LoginComponentTest : public oqtest::LoginPageFixture
    {
    protected:
        /** An Auth that has read a valid session: signed in. */
        std::shared_ptr<oq::Auth> makeSignedInAuth()
        {
            // Must be written before the Auth is made, which takes its first state from the file.
            writeAsOtherInstance (oqtest::makeSessionText ("a1"));
            auto auth = makeAuth();
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return one.
            EXPECT_EQ (auth->getState(), State::signedIn);
            return auth;
        }
    };

    // One row of the status table. The action runs once the page exists; an empty button list
    // means that no button may be visible, and buttonEnabled is then not looked at.
    struct StatusCase
    {
        const char* name;
        bool signedInFirst;
        std::function<void (oq::Auth&)> act;
        State expectedState;
        const char* expectedStatus;
        std::vector<juce::String> expectedButtons;
        bool buttonEnabled;
    };
} // namespace

TEST_F (LoginComponentTest, everyStateAndAnErrorShowTheirStatusAndOneButton)
{
    // The argument of signOut decides whether the signing-out state is passed through or skipped.
    // Signing in while signed in is refused with an error, and the state stays signed in, so the
    // last case shows an error covering a state's own status.
    const std::vector<StatusCase> cases {
        { "signed out", false, [] (oq::Auth&) {}, State::signedOut, "Sign in to your account to use O.Q.", { "SIGN IN" }, true },
        { "signed in", true, [] (oq::Auth&) {}, State::signedIn, "Signed in", {}, true },
        { "signing out", true, [] (oq::Auth& a) { a.signOut (true); }, State::signingOut, "Signing out...", { "SIGN OUT" }, false },
        { "signed out at once", true, [] (oq::Auth& a) { a.signOut (false); }, State::signedOut, "Sign in to your account to use O.Q.", { "SIGN IN" }, true },
        { "an error over the signed-in state", true, [] (oq::Auth& a) { a.signIn(); }, State::signedIn,
          "Already signed-in or signin in progress", { "DISMISS" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A session left by the case before would make a signed-out case start signed in.
        sessionFile().deleteFile();
        const auto auth = c.signedInFirst ? makeSignedInAuth() : makeAuth();
        oq::LoginComponent page (*auth);
        page.setSize (500, 466);

        c.act (*auth);

        EXPECT_EQ (auth->getState(), c.expectedState);
        EXPECT_EQ (statusOf (page), c.expectedStatus);
        EXPECT_EQ (visibleButtons (page), c.expectedButtons);

        // The signed-in page has no button, and front() on an empty list would be undefined.
        if (! c.expectedButtons.empty())
        {
            EXPECT_EQ (findButton (page, c.expectedButtons.front()).isEnabled(), c.buttonEnabled);
        }

        // Lets a sign-out in progress finish while the Auth and the page of this turn still exist.
        EXPECT_TRUE (oqtest::pumpUntil ([&] { return auth->getState() != State::signingOut; })) << "the transient state ends";
    }
}

TEST_F (LoginComponentTest, signingOutShowsItsStatusForOneTurnThenTheSignedOutStatus)
{
    const auto auth = makeSignedInAuth();
    oq::LoginComponent page (*auth);
    page.setSize (500, 466);

    auth->signOut (true);
    // No messages have run since the call, so the state in between can still be seen; the wait
    // below lets it end.
    EXPECT_EQ (statusOf (page), "Signing out...");
    EXPECT_FALSE (findButton (page, "SIGN OUT").isEnabled());

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return auth->getState() == State::signedOut; }));
    EXPECT_EQ (statusOf (page), "Sign in to your account to use O.Q.");
    EXPECT_EQ (visibleButtons (page), std::vector<juce::String> { "SIGN IN" });
}

TEST_F (LoginComponentTest, dismissClearsTheErrorAndTheStatesOwnStatusReturns)
{
    const auto auth = makeSignedInAuth();
    oq::LoginComponent page (*auth);
    page.setSize (500, 466);
    // Already signed in, so this only sets an error, which brings up the DISMISS button.
    auth->signIn();
    ASSERT_EQ (visibleButtons (page), std::vector<juce::String> { "DISMISS" });

    // The click is delivered by the message loop, hence the wait for the error to clear.
    findButton (page, "DISMISS").triggerClick();

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return auth->getLastError().isEmpty(); }));
    EXPECT_EQ (statusOf (page), "Signed in");
    EXPECT_TRUE (visibleButtons (page).empty());
}

TEST_F (LoginComponentTest, signOutSignsOutShowingTheTransientState)
{
    // SIGN OUT only ever shows disabled; its handler is still the sign-out with the
    // transient state.
    const auto auth = makeSignedInAuth();
    oq::LoginComponent page (*auth);
    page.setSize (500, 466);
    auto& account = const_cast<oq::LoginComponent::AccountComponent&> (page.getAccountComponent());

    // A disabled button ignores clicks, so the handler is called directly. It also takes effect
    // before the call returns, which lets the next line see the signing-out state.
    account.buttonClicked (&findButton (page, "SIGN OUT"));

    EXPECT_EQ (auth->getState(), State::signingOut);
    EXPECT_EQ (statusOf (page), "Signing out...");
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return auth->getState() == State::signedOut; }));
    EXPECT_FALSE (sessionFile().existsAsFile()) << "the session is gone for every instance";
    EXPECT_EQ (visibleButtons (page), std::vector<juce::String> { "SIGN IN" });
}

TEST_F (LoginComponentTest, theEnvironmentIsNamedInRedAtTheBottomOutsideProduction)
{
    struct Case
    {
        const char* environment;
        bool shown;
    };

    for (const auto& c : { Case { "production", false }, Case { "staging", true }, Case { "dev", true } })
    {
        SCOPED_TRACE (c.environment);
        // Each environment has a session file of its own, so each is cleared before its Auth is
        // made.
        sessionFile (c.environment).deleteFile();
        const auto auth = makeAuth ("http://127.0.0.1:9", c.environment);
        oq::LoginComponent page (*auth);
        page.setSize (500, 466);
        const auto& label = page.getEnvironmentLabel();

        EXPECT_EQ (label.isVisible(), c.shown);
        // In production the label is not a child of the page at all, so making it visible by
        // mistake would still not show it.
        EXPECT_EQ (label.getParentComponent() == &page, c.shown);

        if (! c.shown)
            continue;

        EXPECT_EQ (label.getText(), c.environment);
        // A strip 40 px high across the full width, ending at the bottom: 466 - 40 = 426.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 426, 500, 40));
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffff0000));

        const auto image = oqtest::snapshot (page);
        const auto strip = image.getClippedImage ({ 0, 426, 500, 40 });
        const auto red = oqtest::boundsOfPixelsOtherThan (strip, oq::Palette::background);
        ASSERT_FALSE (red.isEmpty()) << "the name is drawn";
        EXPECT_NEAR (red.getCentreX(), 250, 8) << "centred";
        // Stays 0 unless a pixel with little green is found. Grey or white text has as much green
        // as red and is passed over, so a result above 200 needs a pixel that is close to pure
        // red. Taking the strongest one ignores the blended edges of the letters.
        auto reddest = 0;

        for (int y = 0; y < strip.getHeight(); ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                if (strip.getPixelAt (x, y).getGreen() < 40)
                    reddest = juce::jmax (reddest, (int) strip.getPixelAt (x, y).getRed());

        EXPECT_GT (reddest, 200) << "red";
    }
}

// The introduction is as wide as the page less 16 px on both sides, but at most 400. The widths
// 431 and 432 lie on either side of that limit: 431 gives 399, while 432 just reaches 400. They
// also show that fractions are dropped: the logo at 431 starts at (431 - 180) / 2 = 125, and the
// animation takes 80 % of the width, 344.8 cut to 344.
TEST_F (LoginComponentTest, layoutFollowsTheWidthAndHeight)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> textBox, logoBox, animation;
        int signInX; // the 80 px button centred
    };

    const auto auth = makeAuth();
    // One page is resized through every case, so each layout must depend on the new size alone and
    // keep nothing from the last.
    oq::LoginComponent page (*auth);

    for (const auto& c : { Case { 400, 466, { 16, 133, 368, 120 }, { 110, 57, 180, 60 }, { 40, 0, 320, 466 }, 160 },
                           Case { 500, 466, { 50, 133, 400, 120 }, { 160, 57, 180, 60 }, { 50, 0, 400, 466 }, 210 },
                           Case { 431, 600, { 16, 178, 399, 120 }, { 125, 102, 180, 60 }, { 43, 0, 344, 600 }, 175 },
                           Case { 432, 600, { 16, 178, 400, 120 }, { 126, 102, 180, 60 }, { 43, 0, 345, 600 }, 176 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        page.setSize (c.w, c.h);

        EXPECT_EQ (page.getTextBox(), c.textBox);
        EXPECT_EQ (page.getLogoBox(), c.logoBox);
        EXPECT_EQ (page.getLogoAnimation().getBounds(), c.animation);

        const auto& account = page.getAccountComponent();
        const auto statusHeight = account.getStatusLabel().getHeight();
        EXPECT_GT (statusHeight, 0);
        EXPECT_EQ (account.getStatusLabel().getBounds(), juce::Rectangle<int> (0, 0, c.w, statusHeight));
        // The area holds the status, a gap of 16 and the button of 20, hence 36 more than the
        // status. Even a status without height would put the centred top at 215 on a page 466 px
        // high, above the introduction's end at 253, so in these cases the lower limit decides.
        const auto centred = (c.h - (statusHeight + 36)) / 2;
        EXPECT_EQ (account.getBounds(), juce::Rectangle<int> (0, juce::jmax (centred, c.textBox.getBottom()), c.w, statusHeight + 36))
            << "centred, below the introduction";
        EXPECT_EQ (findButton (page, "SIGN IN").getBounds(), juce::Rectangle<int> (c.signInX, statusHeight + 16, 80, 20));
    }
}

TEST_F (LoginComponentTest, aLongStatusMovesTheButtonDownAndTheAreaFollows)
{
    const auto auth = makeSignedInAuth();
    oq::LoginComponent page (*auth);
    page.setSize (150, 466);
    const auto& account = page.getAccountComponent();
    // The height of "Signed in", which fits on one line; the longer error is measured against it.
    const auto oneLine = account.getStatusLabel().getHeight();

    auth->signIn(); // "Already signed-in or signin in progress" wraps at 150 px

    const auto wrapped = account.getStatusLabel().getHeight();
    // At least 12 px more means one further line of text.
    EXPECT_GE (wrapped, oneLine + 12) << "as tall as the wrapped text, in the font it is drawn with";
    EXPECT_EQ (findButton (page, "DISMISS").getY(), wrapped + 16);
    // Read without running any messages, so the layout must happen within the change itself and
    // not at some later resize.
    EXPECT_EQ (account.getHeight(), wrapped + 36) << "the area is laid out for the new text at once";
    EXPECT_EQ (account.getY(), juce::jmax ((466 - (wrapped + 36)) / 2, page.getTextBox().getBottom()));

    findButton (page, "DISMISS").triggerClick();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return auth->getLastError().isEmpty(); }));
    EXPECT_EQ (account.getStatusLabel().getHeight(), oneLine);
    EXPECT_EQ (account.getHeight(), oneLine + 36);
}

// An error that the user must act on is read whole: it wraps inside the page.
TEST_F (LoginComponentTest, aLongErrorWrapsInsideThePageAndShowsWhole)
{
    // Well-formed JSON, but not a session the Auth accepts. It therefore starts with an error
    // already set, and the page must show it without ever being told of a change.
    writeAsOtherInstance ("{\"id_token\": \"a.b.c\"}");
    const auto auth = makeAuth();
    ASSERT_TRUE (auth->getLastError().startsWith ("Your saved sign-in could not be read"));

    oq::LoginComponent page (*auth);
    page.setSize (500, 466);
    page.sendLookAndFeelChange();
    oqtest::saveScreenshot (oqtest::snapshot (page), "login-long-error");

    auto& status = const_cast<juce::Label&> (page.getAccountComponent().getStatusLabel());
    EXPECT_EQ (status.getText(), auth->getLastError());
    EXPECT_TRUE (oqtest::showsItsWholeText (status));
    // Two lines of 12 px.
    EXPECT_GE (status.getHeight(), 2 * 12) << "more than one line";
    // The area grows downwards with its text, so the button under a long error could otherwise
    // leave the page.
    EXPECT_LE (page.getAccountComponent().getBottom(), page.getHeight());
}

// Signed out by the service (a renewal refused, a token rejected): the page says why.
TEST_F (LoginComponentTest, aSignOutForcedByTheServiceShowsItsReason)
{
    const auto auth = makeSignedInAuth();
    oq::LoginComponent page (*auth);
    page.setSize (500, 466);

    const juce::String reason ("You have been signed out: the sign-in could not be renewed "
                               "(the login server answered 400 invalid_grant). Please sign in again.");
    // Signs out and sets the reason as the error in one step.
    auth->invalidateSession (reason);

    EXPECT_EQ (auth->getState(), State::signedOut);
    EXPECT_EQ (statusOf (page), reason);
    // The state is signed out, but the error comes first, so SIGN IN is held back until the reason
    // has been dismissed.
    EXPECT_EQ (visibleButtons (page), std::vector<juce::String> { "DISMISS" });
    EXPECT_TRUE (oqtest::showsItsWholeText (const_cast<juce::Label&> (page.getAccountComponent().getStatusLabel())));
    oqtest::saveScreenshot (oqtest::snapshot (page), "login-signed-out-by-the-service");

    findButton (page, "DISMISS").triggerClick();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return auth->getLastError().isEmpty(); }));
    EXPECT_EQ (statusOf (page), "Sign in to your account to use O.Q.");
}

TEST_F (LoginComponentTest, paintsTheLogoInAnAccentGradientAndTheIntroduction)
{
    // A session left in this environment's file would show the signed-in page instead.
    sessionFile ("staging").deleteFile();
    const auto auth = makeAuth ("http://127.0.0.1:9", "staging");
    oq::LoginComponent page (*auth);
    page.setSize (500, 466);
    page.sendLookAndFeelChange();

    const auto image = oqtest::snapshot (page);
    oqtest::saveScreenshot (image, "login-signed-out");

    // Close to the corner and away from the logo, the texts and the animation, so only the
    // background is there.
    EXPECT_EQ (image.getPixelAt (2, 2), oq::Palette::background);

    const auto logoBox = page.getLogoBox();
    // These bounds count from the logo box and not from the page, so the box's own position is
    // added back when rows are picked below.
    const auto logo = oqtest::boundsOfPixelsOtherThan (image.getClippedImage (logoBox), oq::Palette::background);
    ASSERT_FALSE (logo.isEmpty()) << "the logo is drawn inside its box";

    // The gradient runs from the accent at the top to a darker accent at the bottom.
    const auto brightest = [&] (int row)
    {
        juce::Colour best = oq::Palette::background;

        for (int x = logoBox.getX(); x < logoBox.getRight(); ++x)
            if (image.getPixelAt (x, row).getGreen() > best.getGreen())
                best = image.getPixelAt (x, row);

        return best;
    };

    // Two rows in from the top edge, where the shape is no longer thin or blended. The bottom row
    // below is chosen alike: getBottom() is one past the last row, so 3 less is two rows in.
    const auto top = brightest (logoBox.getY() + logo.getY() + 2);
    const auto bottom = brightest (logoBox.getY() + logo.getBottom() - 3);
    EXPECT_GT (top.getGreen(), bottom.getGreen() + 40) << top.toDisplayString (true) << " over " << bottom.toDisplayString (true);
    EXPECT_GT (top.getGreen(), top.getRed()) << "green";

    const auto text = oqtest::boundsOfPixelsOtherThan (image.getClippedImage (page.getTextBox()), oq::Palette::background);
    ASSERT_FALSE (text.isEmpty()) << "the introduction is drawn";
    EXPECT_LT (text.getY(), 4) << "from the top of its box";
    // Also measured within the text box, so the middle is half its width: 200 of 400.
    EXPECT_NEAR (text.getCentreX(), page.getTextBox().getWidth() / 2, 6) << "centred";
}

TEST_F (LoginComponentTest, withAnotherLookAndFeelOnlyTheBackgroundAndChildrenArePainted)
{
    const auto auth = makeAuth();
    oq::LoginComponent page (*auth);
    page.setSize (500, 466);
    juce::LookAndFeel_V4 plain;
    page.setLookAndFeel (&plain);
    // Set on the page itself, because a plain JUCE look-and-feel knows no value for this colour
    // id.
    page.setColour (oq::OqLookAndFeel::loginBackgroundColourId, juce::Colours::navy);

    const auto image = oqtest::snapshot (page);
    const auto logoArea = image.getClippedImage (page.getLogoBox());
    const auto textArea = image.getClippedImage (page.getTextBox().withHeight (60));
    // A single pixel of another colour would mean that the page drew its logo without the
    // look-and-feel meant for it.
    EXPECT_EQ (oqtest::countPixelsOtherThan (logoArea, juce::Colours::navy), 0);
    EXPECT_EQ (oqtest::countPixelsOtherThan (textArea, juce::Colours::navy), 0);

    // The look-and-feel is declared after the page and so is destroyed before it; the page must
    // let go of it first.
    page.setLookAndFeel (nullptr);
}

TEST_F (LoginComponentTest, theIntroductionIsThreeParagraphsWithBlankLinesBetween)
{
    juce::StringArray paragraphs;
    // No quote characters are given, so quotes would not be treated specially. Two line breaks in
    // a row yield an empty token, which is why each blank line appears as an empty string between
    // paragraphs.
    paragraphs.addTokens (oq::LoginComponent::introduction, "\n", "");

    EXPECT_EQ (paragraphs, juce::StringArray ({ "O.Q. is a human language interface for music production.", "",
                                                "A tool that allows you to control VST, AU, and AAX plug-ins naturally in the language you already know.", "",
                                                "Helping people of all skill levels produce music in an engaging way with real, professional, tools." }));
}

TEST_F (LoginComponentTest, theAnimatedLogoShowsOnlyItsSweepAndFaintly)
{
    const auto auth = makeAuth();
    oq::LoginComponent page (*auth);
    const auto& animation = page.getLogoAnimation();

    EXPECT_TRUE (animation.isVisible());
    EXPECT_FLOAT_EQ (animation.getAlpha(), 0.2f);
    // With the logo's own colour transparent, the moving sweep is all that is left to see.
    EXPECT_EQ (animation.findColour (oq::OqLookAndFeel::logoColourId), juce::Colours::transparentBlack);
    // JUCE paints children in index order, so the lower index lies behind.
    EXPECT_LT (page.getIndexOfChildComponent (&animation), page.getIndexOfChildComponent (&page.getAccountComponent()))
        << "the account area lies above the animation";
}

TEST_F (LoginComponentTest, aDestroyedPageNoLongerListens)
{
    const auto auth = makeSignedInAuth();
    {
        // Destroyed at the end of this scope while the Auth lives on. A page still registered as a
        // listener would then be called through a dangling pointer by the changes below.
        oq::LoginComponent page (*auth);
    }

    // Sets an error, clears it and then changes the state, so both kinds of change are made with
    // the page gone.
    auth->signIn();
    auth->clearError();
    auth->signOut (false);
    EXPECT_EQ (auth->getState(), State::signedOut);
}
