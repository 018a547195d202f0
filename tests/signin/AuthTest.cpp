/*
 * Drives the sign-in state through its session file, the way several running instances sharing
 * that file would, and checks the state, the error text and the notifications. Most tests write
 * the file as another instance, build an Auth, and run single polls by hand. The order decides
 * what is tested: a file written before makeAuth is read at start-up, one written afterwards is
 * found by a poll. AuthRecorder keeps the notifications as texts in the order they came. Steps
 * that Auth posts for later show only after the message loop has been pumped.
 */
#include "SignInTestSupport.h"

#include "signin/SessionFile.h"
#include "support/HostileFiles.h"

using oqtest::AuthFixture;
using oqtest::AuthRecorder;
using oqtest::makeSessionText;
using State = oq::Auth::State;
using Events = std::vector<std::string>;

namespace
{
// The recorder writes an error notification as "error:" followed by its text. Tests without a
// recorder put "error:" in front of getLastError themselves, so both kinds compare with prefix,
// reason and suffix joined together.
const std::string unreadablePrefix = "error:Your saved sign-in could not be read (";
const std::string unreadableSuffix = ") and was set aside. Please sign in again.";

TEST_F (AuthFixture, startsSignedInFromAValidSessionFile)
{
    writeAsOtherInstance (makeSessionText ("a1", "r1", 3600, 1700000000, "bob"));
    const auto auth = makeAuth();

    EXPECT_EQ (auth->getState(), State::signedIn);
    EXPECT_EQ (auth->getUsername(), "bob");
    EXPECT_EQ (auth->getSession()->access_token, "a1");
    EXPECT_TRUE (auth->getLastError().isEmpty());
    // makeAuth was given no environment, so this is its default and the name found in the
    // set-aside file below.
    EXPECT_EQ (auth->getEnvironment(), "production");
}

// Start-up does not wait for a file to become complete: even truncated text is moved away at once,
// whereas a poll leaves such text in place.
TEST_F (AuthFixture, setsAsideAnUnreadableFileAtStartUp)
{
    struct Case { const char* text; const char* reason; };

    for (const auto& c : { Case { "", "not a JSON object" },
                           Case { "{ truncated", "not a JSON object" },
                           Case { "[1, 2]", "not a JSON object" },
                           Case { "{\"id_token\": \"a.b.c\"}", "missing access_token" } })
    {
        // An older set-aside file is already there, so the last check of the loop shows that the
        // new one replaces it and keeps the unreadable text unchanged.
        const auto setAside = sessionFile().getSiblingFile (".production.session.corrupt");
        ASSERT_TRUE (setAside.replaceWithText ("an older set-aside file"));
        writeAsOtherInstance (c.text);

        const auto auth = makeAuth();

        EXPECT_EQ (auth->getState(), State::signedOut) << c.text;
        EXPECT_EQ ("error:" + auth->getLastError().toStdString(), unreadablePrefix + c.reason + unreadableSuffix);
        EXPECT_FALSE (sessionFile().exists());
        EXPECT_EQ (setAside.loadFileAsString(), c.text);
    }
}

// Each kind of bad file is tried twice, once as the first thing a new Auth reads and once under an
// Auth that is already signed in.
TEST_F (AuthFixture, setsAsideAFileThatCannotBeReadSafelyAtStartUpAndAtThePoll)
{
    // Each case brings a function that creates it at a given path and the reason expected in the
    // error. Very deep nesting is added here and must be reported like text that is no JSON.
    auto cases = oqtest::hostileSpecialFiles();
    cases.push_back ({ "deep arrays", [] (const juce::File& f) { return oqtest::writeText (f, oqtest::deeplyNested ("[")); },
                       "not a JSON object" });
    cases.push_back ({ "deep objects", [] (const juce::File& f) { return oqtest::writeText (f, oqtest::deeplyNested ("{\"a\":")); },
                       "not a JSON object" });

    const auto setAside = sessionFile().getSiblingFile (".production.session.corrupt");

    for (const auto& c : cases)
    {
        for (const auto atPoll : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (atPoll ? " at the poll" : " at start-up"));
            // Without this, the set-aside file of the previous round would satisfy the check
            // further down.
            setAside.deleteFile();
            // Assigned at different moments: before the bad file exists for the poll, after it for
            // start-up.
            std::shared_ptr<oq::Auth> auth;

            if (atPoll)
            {
                // Signing in first lets the later signedOut check prove that the poll drops a
                // session held in memory. The valid file then has to go, so that the case can
                // create its own entry at the same path.
                writeAsOtherInstance (makeSessionText ("a1"));
                auth = makeAuth();
                ASSERT_EQ (auth->getState(), State::signedIn);
                ASSERT_TRUE (sessionFile().deleteFile());
            }

            ASSERT_TRUE (c.make (sessionFile()));

            if (atPoll)
                poll (*auth);
            else
                auth = makeAuth();

            EXPECT_EQ (auth->getState(), State::signedOut);
            EXPECT_EQ ("error:" + auth->getLastError().toStdString(), unreadablePrefix + c.reason + unreadableSuffix);
            EXPECT_FALSE (oqtest::somethingAt (sessionFile()));
            EXPECT_TRUE (oqtest::somethingAt (setAside));

            // The next load finds nothing, and a valid file written afterwards is taken.
            const auto next = makeAuth();
            EXPECT_TRUE (next->getLastError().isEmpty());
            writeAsOtherInstance (makeSessionText ("a2"));
            poll (*next);
            EXPECT_EQ (next->getState(), State::signedIn);
            // Leaves the path free for the next round, whose case creates its own entry there.
            ASSERT_TRUE (sessionFile().deleteFile());
        }
    }

    setAside.deleteFile();
}

// "first-1" and "first-2" have the same length and the modification time is put back, so neither
// size nor time shows the second save. The poll has to notice it all the same.
TEST_F (AuthFixture, pollSeesASameSizeRewriteWithinTheSameSecond)
{
    const auto auth = makeAuth();

    ASSERT_TRUE (oq::writeSessionFile (sessionFile(), oq::Session (makeSessionText ("first-1"))));
    poll (*auth);
    ASSERT_EQ (auth->getSession()->access_token, "first-1");
    const auto firstWritten = sessionFile().getLastModificationTime();

    // Another instance's save of the same size, stamped with the same whole second.
    ASSERT_TRUE (oq::writeSessionFile (sessionFile(), oq::Session (makeSessionText ("first-2"))));
    ASSERT_TRUE (sessionFile().setLastModificationTime (firstWritten));
    // Guards the test itself: if the time had not been restored exactly, the poll could see the
    // change by the time alone.
    ASSERT_EQ (sessionFile().getLastModificationTime(), firstWritten);

    poll (*auth);
    EXPECT_EQ (auth->getSession()->access_token, "first-2");
}

// This Auth was built before the file existed and has not polled since, so it is still signed out
// when told to invalidate. Deleting the file here would throw away a sign-in that belongs to
// another instance.
TEST_F (AuthFixture, invalidatingWhileSignedOutKeepsAnotherInstancesSession)
{
    const auto auth = makeAuth();
    writeAsOtherInstance (makeSessionText ("other-access"));

    auth->invalidateSession ("the server rejected the sign-in");

    EXPECT_TRUE (sessionFile().loadFileAsString().contains ("other-access"));
    poll (*auth);
    EXPECT_EQ (auth->getSession()->access_token, "other-access");
}

// Covers a file that appears, changes, stays the same and disappears.
TEST_F (AuthFixture, pollFollowsWhatOtherInstancesDoToTheFile)
{
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);

    writeAsOtherInstance (makeSessionText ("a1"));
    poll (*auth);
    EXPECT_EQ (recorder.events, Events ({ "state:signedIn" }));

    writeAsOtherInstance (makeSessionText ("a2-renewed-by-the-other"));
    poll (*auth);
    EXPECT_EQ (auth->getSession()->access_token, "a2-renewed-by-the-other");

    poll (*auth); // unchanged: nothing
    // One event for the sign-in and one for the renewed token: a new token is notified although
    // the state stays signedIn.
    EXPECT_EQ (recorder.events.size(), 2u);

    recorder.events.clear();
    ASSERT_TRUE (sessionFile().deleteFile());
    poll (*auth);
    EXPECT_EQ (recorder.events, Events ({ "state:signedOut" }));
    // A file deleted elsewhere is an ordinary sign-out and leaves no error text.
    EXPECT_TRUE (auth->getLastError().isEmpty());
}

// A poll may meet a file that another instance is still writing, so text that does not parse yet
// causes no notification and is not moved.
TEST_F (AuthFixture, pollWaitsForTextThatIsNotJsonYet)
{
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);

    for (const auto* halfWritten : { "", "{\"id_token\": \"x" })
    {
        writeAsOtherInstance (halfWritten);
        poll (*auth);
        // The second poll shows that meeting the same unfinished text again does not turn it into
        // an error.
        poll (*auth);
        EXPECT_TRUE (recorder.events.empty()) << halfWritten;
        EXPECT_TRUE (sessionFile().existsAsFile());
    }

    // Same size and time as before would hide a change from the stamp: a valid text
    // written later is still picked up, because the stamp was never taken.
    writeAsOtherInstance (makeSessionText ("a1"));
    poll (*auth);
    EXPECT_EQ (recorder.events, Events ({ "state:signedIn" }));
}

// Complete JSON will not improve by waiting, so the poll acts on it at once. Here id_token has two
// dot-separated parts where a JWT has three.
TEST_F (AuthFixture, pollSetsAsideValidJsonThatIsNoSessionAndDropsTheSession)
{
    writeAsOtherInstance (makeSessionText ("a1"));
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);

    writeAsOtherInstance ("{\"id_token\": \"only.two\", \"access_token\": \"a\", \"refresh_token\": \"r\"}");
    poll (*auth);

    // The error comes before the state change, so a listener told of the sign-out can already read
    // the reason.
    EXPECT_EQ (recorder.events, Events ({ unreadablePrefix + "id_token is not a JWT" + unreadableSuffix, "state:signedOut" }));
    EXPECT_TRUE (sessionFile().getSiblingFile (".production.session.corrupt").existsAsFile());

    // The file has been moved away, so the next poll finds nothing and must not repeat the error.
    recorder.events.clear();
    poll (*auth);
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (AuthFixture, signOutWithTheTransientStateGivesFourNotifications)
{
    writeAsOtherInstance (makeSessionText ("a1"));
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);

    // These two notifications arrive inside the call and the file is already gone when it returns;
    // the other two are posted and need the message loop.
    auth->signOut (true);
    EXPECT_EQ (recorder.events, Events ({ "state:signedOut", "state:signingOut" }));
    EXPECT_FALSE (sessionFile().exists());

    // The poll is skipped while signing out; a file written meanwhile is seen afterwards.
    writeAsOtherInstance (makeSessionText ("a2"));
    poll (*auth);
    EXPECT_EQ (auth->getState(), State::signingOut);

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return recorder.events.size() >= 4; }));
    EXPECT_EQ (recorder.events, Events ({ "state:signedOut", "state:signingOut", "state:signedOut", "state:signedOut" }));
}

TEST_F (AuthFixture, signOutWithoutTheTransientStateGivesTwo)
{
    writeAsOtherInstance (makeSessionText ("a1"));
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);

    // Both notifications arrive inside this call, so nothing has to be pumped before the check.
    auth->signOut (false);

    EXPECT_EQ (recorder.events, Events ({ "state:signedOut", "state:signedOut" }));
    EXPECT_FALSE (sessionFile().exists());
}

TEST_F (AuthFixture, aDestroyedAuthRunsNoQueuedSignOutStep)
{
    writeAsOtherInstance (makeSessionText ("a1"));
    auto auth = makeAuth();
    auth->signOut (true);
    // Destroys the Auth while the step posted by signOut is still waiting in the queue.
    auth.reset();

    writeAsOtherInstance (makeSessionText ("a2"));
    // Gives the queued step its turn. Without the pump the file would survive in any case and the
    // check would prove nothing.
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_TRUE (sessionFile().existsAsFile()); // the queued step would have deleted it
}

// The refusal is reported as an error only; the running session and its state stay as they are.
TEST_F (AuthFixture, signInIsRefusedUnlessSignedOut)
{
    writeAsOtherInstance (makeSessionText ("a1"));
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);

    auth->signIn();

    EXPECT_EQ (recorder.events, Events ({ "error:Already signed-in or signin in progress" }));
    EXPECT_EQ (auth->getState(), State::signedIn);
}

// clearError notifies even when there was no error to clear, which gives the one event with empty
// text. cancelSignIn adds none when no sign-in is running.
TEST_F (AuthFixture, clearErrorAndCancelOutsideASignIn)
{
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);

    auth->clearError();
    auth->cancelSignIn();

    EXPECT_EQ (recorder.events, Events ({ "error:" }));
}

// Adding second twice must not call it twice, and adding nullptr must have no effect.
TEST_F (AuthFixture, listenersAreCalledInOrderOnceEachAndMayLeaveDuringTheWalk)
{
    const auto auth = makeAuth();
    std::vector<std::string> calls;

    // The listeners share one list of calls, so it shows their order relative to each other and
    // not just how often each was called.
    struct Named : oq::Auth::Listener
    {
        Named (std::string n, std::vector<std::string>& c) : name (std::move (n)), calls (c) {}
        void authErrorChanged() override { calls.push_back (name); if (onCall) onCall(); }
        std::string name;
        std::vector<std::string>& calls;
        std::function<void()> onCall;
    };

    Named first ("first", calls), second ("second", calls), third ("third", calls), late ("late", calls);
    // In the first walk, first removes itself and adds late. The expected "first", "second",
    // "third" shows that the removal skips nobody and that a listener added during a walk waits
    // for the next one.
    first.onCall = [&] { auth->removeListener (&first); auth->addListener (&late); };

    auth->addListener (&first);
    auth->addListener (&second);
    auth->addListener (&second);
    auth->addListener (nullptr);
    auth->addListener (&third);

    auth->clearError();
    EXPECT_EQ (calls, Events ({ "first", "second", "third" }));

    calls.clear();
    auth->clearError();
    EXPECT_EQ (calls, Events ({ "second", "third", "late" }));

    // The listeners are destroyed before auth, being declared after it, so they are taken out
    // first. The one named first has already removed itself.
    auth->removeListener (&second);
    auth->removeListener (&third);
    auth->removeListener (&late);
}

// The same stored session signs in the staging instance and leaves the production one signed out.
TEST_F (AuthFixture, environmentsHaveTheirOwnFiles)
{
    writeAsOtherInstance (makeSessionText ("staging-token"), "staging");
    const auto production = makeAuth();
    const auto staging = makeAuth ("http://127.0.0.1:9", "staging");

    EXPECT_EQ (production->getState(), State::signedOut);
    EXPECT_EQ (staging->getState(), State::signedIn);

    staging->signOut (false);
    EXPECT_FALSE (sessionFile ("staging").exists());
}

// Put into a file name as it stands, this environment name would lead to escaped.session in the
// folder above the settings folder. A valid session is placed there, so a load, poll or sign-out
// that followed the name would sign in or delete the file.
TEST_F (AuthFixture, anEnvironmentNameThatLeavesTheFolderNamesNoFile)
{
    const auto outside = oq::getSettingsFolder().getParentDirectory().getChildFile ("escaped.session");
    ASSERT_TRUE (outside.replaceWithText (makeSessionText ("a1")));

    const auto auth = makeAuth ("http://127.0.0.1:9", "/../escaped");
    poll (*auth);

    EXPECT_EQ (auth->getState(), State::signedOut);
    EXPECT_TRUE (auth->getLastError().isEmpty());
    auth->signOut (false);
    EXPECT_TRUE (outside.existsAsFile());
    outside.deleteFile();
}

// The two calls report a missing session at different times: onceAuthenticated posts its error for
// later, reauthenticate calls back before it returns.
TEST_F (AuthFixture, bearerRequestsWithoutASession)
{
    const auto auth = makeAuth();
    AuthRecorder recorder (*auth);
    juce::String onceError, reauthError;
    auto headerCalled = false;

    // The callbacks refer to local variables, so the test waits for the posted one before it ends.
    auth->onceAuthenticated ([&] (const juce::String&) { headerCalled = true; },
                             [&] (const juce::String& reason) { onceError = reason; });

    EXPECT_EQ (recorder.events, Events ({ "state:signedOut" }));
    EXPECT_TRUE (onceError.isEmpty()); // posted, not inside the call

    auth->reauthenticate ([] {}, [&] (const juce::String& reason) { reauthError = reason; });
    EXPECT_EQ (reauthError, "signed out"); // inside the call

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return onceError.isNotEmpty(); }));
    EXPECT_EQ (onceError, "Logged out");
    EXPECT_FALSE (headerCalled);
}

TEST_F (AuthFixture, aFreshSessionGivesItsHeaderOneTurnLater)
{
    writeAsOtherInstance (makeSessionText ("fresh-access"));
    const auto auth = makeAuth();
    juce::String header;

    // The header comes as a complete line with its line break, and never inside the call even
    // though the session is ready. A caller can therefore finish its own set-up first.
    auth->onceAuthenticated ([&] (const juce::String& h) { header = h; }, [] (const juce::String&) { FAIL(); });
    EXPECT_TRUE (header.isEmpty());

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return header.isNotEmpty(); }));
    EXPECT_EQ (header, "Authorization: Bearer fresh-access\r\n");
}

// Nothing polls by hand here. The limit of 10000 ms leaves room for three intervals of 3000 ms.
TEST_F (AuthFixture, theRealTimerPollsEveryThreeSeconds)
{
    const auto auth = makeAuth();
    EXPECT_EQ (auth->getTimerInterval(), 3000);
    writeAsOtherInstance (makeSessionText ("a1"));

    EXPECT_TRUE (oqtest::pumpUntil ([&] { return auth->getState() == State::signedIn; }, 10000));
}

} // namespace
