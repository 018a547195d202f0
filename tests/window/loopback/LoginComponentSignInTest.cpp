// The sign-in page's buttons running a real browser sign-in against the loopback fake,
// with a browser that only records the address it is asked to open.

#include "signin/loopback/ReceiverFixture.h"
#include "window/LoginPageSupport.h"

namespace
{
    using State = oq::Auth::State;
    using oqtest::findButton;
    using oqtest::statusOf;
    using oqtest::visibleButtons;

    // Runs the page and its Auth against the fixture's services. Tests drive the page by clicking
    // buttons and pumping messages, then compare the Auth state with the status text and the
    // buttons on show.
    class LoginComponentSignInTest : public oqtest::ReceiverFixture
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first because makeAuth needs its base URL, and the
            // look-and-feel is installed before the page that is drawn with it.
            ReceiverFixture::SetUp();
            lookAndFeel.install();
            auth = makeAuth (baseUrl());
            page = std::make_unique<oq::LoginComponent> (*auth);
            page->setSize (500, 466);
            page->sendLookAndFeelChange();
        }

        void TearDown() override
        {
            // Taken down in the reverse order of SetUp: the page was built on a reference to
            // *auth, so it goes before this pointer lets go of it.
            page.reset();
            auth.reset();
            lookAndFeel.remove();
            ReceiverFixture::TearDown();
        }

        /** Presses SIGN IN and waits until the browser is asked to open the login page. */
        oqtest::LoginAddress pressSignIn()
        {
            // triggerClick only posts the click, so nothing has happened yet when it returns; the
            // pumping below delivers it.
            findButton (*page, "SIGN IN").triggerClick();
            // EXPECT rather than ASSERT, because an ASSERT cannot leave a function that returns a
            // value. Callers therefore check that the port is above 0 before going on.
            EXPECT_TRUE (oqtest::pumpUntil ([this] { return auth->getState() == State::signingIn; }));
            return awaitLoginAddress();
        }

        void expectSignedOutStatus() const
        {
            EXPECT_EQ (statusOf (*page), "Sign in to your account to use O.Q.");
            // Comparing the whole list also catches a button that should have been hidden, such as
            // a leftover CANCEL.
            EXPECT_EQ (visibleButtons (*page), std::vector<juce::String> { "SIGN IN" });
        }

        oqtest::PageLookAndFeel lookAndFeel;
        std::shared_ptr<oq::Auth> auth;
        std::unique_ptr<oq::LoginComponent> page;
    };
} // namespace

TEST_F (LoginComponentSignInTest, signInShowsCancelAndCancellingReturnsToSignIn)
{
    expectSignedOutStatus();

    const auto address = pressSignIn();
    ASSERT_GT (address.port, 0) << "the browser was asked to open the login page";
    EXPECT_EQ (statusOf (*page), "Signing in...");
    EXPECT_EQ (visibleButtons (*page), std::vector<juce::String> { "CANCEL" });
    EXPECT_TRUE (findButton (*page, "CANCEL").isEnabled());
    oqtest::saveScreenshot (oqtest::snapshot (*page), "login-signing-in");

    findButton (*page, "CANCEL").triggerClick();

    ASSERT_TRUE (oqtest::pumpUntil ([this] { return auth->getState() == State::signedOut; }));
    expectSignedOutStatus();
    EXPECT_TRUE (auth->getLastError().isEmpty()) << "a cancelled sign-in is no error";
}

TEST_F (LoginComponentSignInTest, aCompletedSignInShowsSignedInWithoutAButton)
{
    scriptTokens();
    const auto address = pressSignIn();
    ASSERT_GT (address.port, 0);

    // Plays the browser's redirect back to the local port. It repeats the state taken from the
    // login address, which ties the answer to this sign-in.
    oqtest::sendRaw (address.port, { oqtest::redirectRequest ("code=the-code&state=" + address.state) });

    ASSERT_TRUE (oqtest::pumpUntil ([this] { return auth->getState() == State::signedIn; }));
    EXPECT_EQ (statusOf (*page), "Signed in");
    EXPECT_TRUE (visibleButtons (*page).empty());
}

TEST_F (LoginComponentSignInTest, aRefusedSignInShowsTheErrorOnOneLineWithDismiss)
{
    const auto address = pressSignIn();
    ASSERT_GT (address.port, 0);

    // In the description %0A decodes to a line feed and %09 to a tab, so the error text spans two
    // lines before the page shows it.
    oqtest::sendRaw (address.port, { oqtest::redirectRequest ("error=access_denied&error_description=Denied%0Aby%09you&state=" + address.state) });

    // Waits for the error and not for signedOut, which is also the state before any sign-in.
    ASSERT_TRUE (oqtest::pumpUntil ([this] { return auth->getLastError().isNotEmpty(); }));
    EXPECT_EQ (auth->getState(), State::signedOut);
    EXPECT_TRUE (auth->getLastError().contains ("Denied\nby\tyou")) << auth->getLastError();
    // Each control character becomes one blank, so "Denied\nby\tyou" is shown as "Denied by you"
    // while the Auth keeps the original text.
    EXPECT_EQ (statusOf (*page), auth->getLastError().replaceCharacters ("\n\t", "  ")) << "control characters show as blanks";
    EXPECT_EQ (visibleButtons (*page), std::vector<juce::String> { "DISMISS" });
    oqtest::saveScreenshot (oqtest::snapshot (*page), "login-error");

    findButton (*page, "DISMISS").triggerClick();

    ASSERT_TRUE (oqtest::pumpUntil ([this] { return auth->getLastError().isEmpty(); }));
    expectSignedOutStatus();
}
