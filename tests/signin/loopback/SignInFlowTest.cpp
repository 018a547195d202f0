/*
 * Runs whole sign-ins through Auth against the fake services, with the redirect travelling over a
 * real loopback connection. Auth opens a login address, the recording browser writes it to a file,
 * and the test reads it back, has the fake issue a code bound to it and sends the redirect to the
 * port it names. Outcomes arrive on the message thread, so a test must pump before it looks for
 * one. The second fixture puts headless Chromium in the recorder's place, and the browser then
 * submits the login form itself.
 */
#include "ReceiverFixture.h"

#include "service/OqApi.h"
#include "signin/SessionFile.h"
#include "support/FilePermissions.h"

#include <signal.h>

using namespace oqtest;
using oqfake::Route;
using State = oq::Auth::State;
using Events = std::vector<std::string>;

namespace
{
/** Sign-ins through Auth, with a browser that the test drives by hand. */
class SignInFlowTest : public ReceiverFixture
{
protected:
    void SetUp() override
    {
        ReceiverFixture::SetUp();
        // The same client id and user go into the code that completeLogin has issued.
        services.signIn().setClientId ("client-1");
        services.signIn().setLoginUser ("ann");
    }

    /** Plays the browser: the login page accepted the user, the redirect arrives. */
    RawReply completeLogin (const LoginAddress& address)
    {
        // The code is tied to the challenge, state and redirect address of this very attempt, so
        // an address left over from an earlier attempt would not do.
        const auto code = services.signIn().issueAuthorizationCode ({ "client-1", address.redirectUri.toStdString(),
                                                                      address.challenge.toStdString(),
                                                                      address.state.toStdString(), "ann" });
        return sendRaw (address.port, { redirectRequest ("code=" + juce::String (code) + "&state=" + address.state) });
    }
};

TEST_F (SignInFlowTest, aCompletedSignInIsSavedPrivatelyAndSeenByAnotherInstance)
{
    const auto auth = makeAuth (baseUrl());
    const auto other = makeAuth (baseUrl());
    AuthRecorder recorder (*auth);

    auth->signIn();
    // Nothing has been pumped yet, so signIn itself must report the new state before it returns.
    EXPECT_EQ (recorder.events, Events ({ "state:signingIn" }));

    // sendRaw blocks this thread without pumping, so the receiver has to answer from a thread of
    // its own; otherwise the reply would stay empty until the 10 s deadline.
    const auto reply = completeLogin (awaitLoginAddress());
    ASSERT_TRUE (pumpUntil ([&] { return auth->getState() == State::signedIn; }));

    EXPECT_EQ (reply.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ (recorder.events, Events ({ "state:signingIn", "state:signedIn" }));
    EXPECT_EQ (auth->getUsername(), "ann");
    EXPECT_EQ (permissionsOf (sessionFile()), 0600);
    EXPECT_EQ (permissionsOf (sessionFile().getParentDirectory()), 0700);
    // The file holds exactly what toJson gives; the next check pins its layout to CRLF line ends,
    // a two-space indent and id_token first.
    EXPECT_EQ (sessionFile().loadFileAsString(), auth->getSession()->toJson());
    EXPECT_TRUE (sessionFile().loadFileAsString().startsWith ("{\r\n  \"id_token\": \""));

    // The other instance took no part in the sign-in and learns of it by polling.
    poll (*other);
    EXPECT_EQ (other->getState(), State::signedIn);
    EXPECT_EQ (other->getSession()->access_token, auth->getSession()->access_token);

    // Now the other way round: a sign-out in one instance reaches the other at its poll, and
    // leaves no error text because nothing failed.
    other->signOut (false);
    poll (*auth);
    EXPECT_EQ (auth->getState(), State::signedOut);
    EXPECT_TRUE (auth->getLastError().isEmpty());
}

TEST_F (SignInFlowTest, aRefusedSignInShowsItsTextAndTheNextAttemptClearsIt)
{
    const auto auth = makeAuth (baseUrl());
    AuthRecorder recorder (*auth);

    auth->signIn();
    auto address = awaitLoginAddress();
    // The redirect carries an error in place of a code, but still the state of this attempt.
    sendRaw (address.port, { redirectRequest ("error=access_denied&state=" + address.state) });
    ASSERT_TRUE (pumpUntil ([&] { return auth->getState() == State::signedOut; }));

    const auto text = "The login server refused the sign-in: access_denied (redirect port " + juce::String (address.port) + ")";
    EXPECT_EQ (recorder.events, Events ({ "state:signingIn", "state:signedOut", "error:" + text.toStdString() }));

    recorder.events.clear();
    // awaitLoginAddress returns as soon as the file ends in a newline, so the old file would hand
    // back the first attempt's state and port.
    urlFile.deleteFile();
    auth->signIn();
    // The old error is cleared, as an event with empty text, before the state changes.
    EXPECT_EQ (recorder.events, Events ({ "error:", "state:signingIn" }));

    // A second call during an attempt only reports an error; the running attempt goes on and is
    // completed below.
    auth->signIn();
    EXPECT_EQ (recorder.events.back(), "error:Already signed-in or signin in progress");
    EXPECT_EQ (auth->getState(), State::signingIn);

    completeLogin (awaitLoginAddress());
    ASSERT_TRUE (pumpUntil ([&] { return auth->getState() == State::signedIn; }));
}

TEST_F (SignInFlowTest, aCancelledSignInShowsNothing)
{
    const auto auth = makeAuth (baseUrl());
    AuthRecorder recorder (*auth);

    auth->signIn();
    awaitLoginAddress();
    auth->cancelSignIn();
    // Cancelling does not change the state at once; signedOut comes only with the pumping below.
    EXPECT_EQ (auth->getState(), State::signingIn);

    ASSERT_TRUE (pumpUntil ([&] { return auth->getState() == State::signedOut; }));
    EXPECT_EQ (recorder.events, Events ({ "state:signingIn", "state:signedOut" }));
    EXPECT_TRUE (auth->getLastError().isEmpty());
}

TEST_F (SignInFlowTest, aSessionThatCannotBeSavedIsKeptInMemory)
{
    // Creating the child makes the session path itself a folder, and one that is not empty, so it
    // cannot be removed as an empty folder could.
    ASSERT_TRUE (sessionFile().getChildFile ("in-the-way").create().wasOk()); // a folder where the file belongs
    const auto auth = makeAuth (baseUrl());
    AuthRecorder recorder (*auth);

    auth->signIn();
    completeLogin (awaitLoginAddress());
    ASSERT_TRUE (pumpUntil ([&] { return auth->getState() == State::signedIn; }));

    // The state event comes before the error: the user is signed in, and only the saving failed.
    EXPECT_EQ (recorder.events, Events ({ "state:signingIn", "state:signedIn", "error:" + oq::describeSessionSaveFailure().toStdString() }));
    EXPECT_TRUE (sessionFile().isDirectory());
    sessionFile().deleteRecursively();
}

TEST_F (SignInFlowTest, destroyingAuthDuringASignInStopsIt)
{
    auto auth = makeAuth (baseUrl());
    auth->signIn();
    // Waiting for the address makes sure that the sign-in has got as far as the browser before
    // Auth goes.
    const auto address = awaitLoginAddress();
    auth.reset();

    juce::StreamingSocket late;
    // Nothing was pumped since the reset, so the port must already be closed when Auth's
    // destructor returns.
    EXPECT_FALSE (late.connect ("127.0.0.1", address.port, 1000));
    ASSERT_TRUE (pumpPosted()); // a posted outcome of a destroyed sign-in runs harmlessly
}

/** The whole sign-in with a real browser: headless Chromium submits the login form. */
class BrowserSignInTest : public ReceiverFixture
{
protected:
    void SetUp() override
    {
        // This must come first, since it points BROWSER at the recorder and the lines below
        // replace that.
        ReceiverFixture::SetUp();

        // A skip leaves SetUp here, but TearDown still runs and has to cope without a pid file.
        if (juce::File ("/usr/bin/chromium").existsAsFile() == false)
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";

        services.signIn().setClientId ("client-1");
        services.signIn().setLoginUser ("chromium-user");
        services.signIn().setLoginPage (oqfake::LoginPage::form);
        services.setRequireBearer (true);

        ASSERT_TRUE (profile.createDirectory());
        ::setenv ("BROWSER", OQ_HEADLESS_CHROMIUM, 1);
        ::setenv ("OQ_BROWSER_PID_FILE", pidFile.getFullPathName().toRawUTF8(), 1);
        ::setenv ("OQ_BROWSER_PROFILE_DIR", profile.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // A missing file reads as empty text, which gives 0.
        const auto pid = pidFile.loadFileAsString().getIntValue();

        // A pid of 0 would make the kill hit the test's own process group; the negative pid ends
        // the browser together with its group.
        if (pid > 0)
        {
            ::kill (-pid, SIGKILL);
            // Signal 0 sends nothing and fails once the process is gone, so the profile is not
            // deleted under a running browser.
            pumpUntil ([pid] { return ::kill (pid, 0) != 0; }, 10000);
        }

        pidFile.deleteFile();
        profile.deleteRecursively();
        ReceiverFixture::TearDown();
    }

    const juce::File temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::File pidFile = temp.getNonexistentChildFile ("oq-chromium", ".pid");
    const juce::File profile = temp.getNonexistentChildFile ("oq-chromium-profile", "");
};

TEST_F (BrowserSignInTest, signsInThroughTheLoginFormAndSignsTheNextRequest)
{
    const oq::OqApi::Settings settings { baseUrl(), baseUrl(), baseUrl(), "client-1", "production" };
    const auto api = std::make_shared<oq::OqApi> (settings);
    const auto otherApi = std::make_shared<oq::OqApi> (settings);
    auto* const auth = api->getAuth();
    auto* const other = otherApi->getAuth();

    auth->signIn();
    // Waiting for the end of signingIn, not for signedIn, lets a failed sign-in stop the wait
    // early and show its error in the next check.
    ASSERT_TRUE (pumpUntil ([&] { return auth->getState() != State::signingIn; }, 60000)) << "no redirect from Chromium";
    ASSERT_EQ (auth->getState(), State::signedIn) << auth->getLastError();

    EXPECT_EQ (auth->getUsername(), "chromium-user");
    EXPECT_EQ (services.requestCount (Route::post ("oauth2/token")), 1u);
    EXPECT_EQ (services.requestCount (Route::post ("login")), 1u); // the form was submitted
    EXPECT_EQ (permissionsOf (sessionFile()), 0600);

    juce::String whyNot;
    const auto saved = oq::Session::parse (sessionFile().loadFileAsString(), whyNot);
    ASSERT_NE (saved, nullptr) << whyNot;
    EXPECT_EQ (saved->access_token, auth->getSession()->access_token);
    EXPECT_EQ (saved->refresh_token, auth->getSession()->refresh_token);
    EXPECT_EQ (saved->token_type, "Bearer");
    EXPECT_EQ (saved->expires_in, 3600);

    // The next service request carries the new bearer, and the service takes it.
    std::shared_ptr<oq::User> user;
    juce::String failure;
    api->getMe ([&] (std::shared_ptr<oq::User> u) { user = std::move (u); },
                [&] (std::optional<int>, std::optional<int>, const juce::String& message) { failure = message; });
    // Either callback ends the wait, and a failure message then explains the missing user.
    ASSERT_TRUE (pumpUntil ([&] { return user != nullptr || failure.isNotEmpty(); }, 20000));
    EXPECT_NE (user, nullptr) << failure;

    const auto request = services.lastRequest (Route::get ("me"));
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->header ("Authorization").value_or (""), "Bearer " + auth->getSession()->access_token.toStdString());

    // A second OqApi in the same process picks the session up through its own poll.
    ASSERT_TRUE (pumpUntil ([&] { return other->getState() == State::signedIn; }, 10000));
    EXPECT_EQ (other->getUsername(), "chromium-user");
}

TEST_F (BrowserSignInTest, aDeniedLoginShowsTheRefusalWithItsPort)
{
    services.signIn().failNextLogin (oqfake::LoginFailure::denied());
    const auto auth = makeAuth (baseUrl());

    auth->signIn();
    ASSERT_TRUE (pumpUntil ([&] { return auth->getState() != State::signingIn; }, 60000));

    EXPECT_EQ (auth->getState(), State::signedOut);
    // The text stops before the port's last digit, so 49152 and 49157 both match.
    EXPECT_TRUE (auth->getLastError().startsWith ("The login server refused the sign-in: access_denied: The user denied the sign-in (redirect port 4915"))
        << auth->getLastError();
    EXPECT_FALSE (sessionFile().exists());
}

} // namespace
