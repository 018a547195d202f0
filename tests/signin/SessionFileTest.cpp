/*
 * Exercises the functions that name, write, read, stamp, delete and set aside the session file,
 * mostly on a real disk. Each fixture test works in an unused folder of its own, where nothing
 * exists until the test or writeSessionFile makes it, and which is removed afterwards. The last
 * test lets two writers and a reader share one file, to show that a write replaces the text as a
 * whole.
 */
#include "signin/SessionFile.h"

#include "platform/SettingsFolder.h"
#include "signin/Base64Url.h"
#include "support/FilePermissions.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using oqtest::permissionsOf;

// The 26 is the length of the JSON text in bytes, without its closing zero. The parts around the
// encoded payload are plain fillers.
const juce::String idToken = "h." + oq::base64ToBase64Url (juce::Base64::toBase64 ("{\"cognito:username\":\"ann\"}", 26)) + ".s";

// issued_on is fixed, so the JSON depends on the access token alone: the same token gives the same
// text and size, which the comparisons below rely on.
oq::Session makeSession (const juce::String& accessToken)
{
    return oq::Session ("{\"id_token\": \"" + idToken + "\", \"access_token\": \"" + accessToken
                        + "\", \"refresh_token\": \"r\", \"expires_in\": 3600, \"issued_on\": 1700000000}");
}

class SessionFileTest : public testing::Test
{
protected:
    // Below this process's own home: tests run in parallel processes.
    const juce::File folder = juce::File (oqtest::temporaryHome()).getNonexistentChildFile ("oq-session-file", "");
    const juce::File file = folder.getChildFile ("OQ").getChildFile (".production.session");

    void TearDown() override { folder.deleteRecursively(); }
};

TEST (SessionFileLocation, isNamedAfterTheEnvironmentInTheSettingsFolder)
{
    EXPECT_EQ (oq::getSessionFile ("production"), oq::getSettingsFolder().getChildFile (".production.session"));
    EXPECT_EQ (oq::getSessionFile ("dev-2_b"), oq::getSettingsFolder().getChildFile (".dev-2_b.session"));
}

TEST (SessionFileLocation, refusesNamesThatCouldLeaveTheFolder)
{
    // None of these yields a file. A dot is refused anywhere, not just as "..", and so are both
    // slashes, the space, the empty name and letters outside ASCII.
    for (const auto* name : { "", "..", "../../x", "a/b", "a.b", "a b", "prod\\x", "caf\xc3\xa9" })
        EXPECT_FALSE (oq::getSessionFile (juce::String::fromUTF8 (name)).has_value()) << name;
}

TEST_F (SessionFileTest, writesTheSessionPrivatelyInAPrivateFolder)
{
    const auto session = makeSession ("first");

    ASSERT_TRUE (oq::writeSessionFile (file, session));
    EXPECT_EQ (file.loadFileAsString(), session.toJson());
    EXPECT_EQ (permissionsOf (file), 0600);
    EXPECT_EQ (permissionsOf (file.getParentDirectory()), 0700);

    ASSERT_TRUE (oq::writeSessionFile (file, makeSession ("second")));
    juce::String whyNot;
    EXPECT_EQ (oq::Session (oq::readSessionFileText (file, whyNot).value_or ("")).access_token, "second");
    // The leading dot hides the session file, so the count is 0 without hidden files and 1 with
    // them. A temporary file left by either write would raise a number.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (SessionFileTest, reportsAFolderThatCannotBeMade)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("OQ").replaceWithText ("a file where the folder belongs"));

    EXPECT_FALSE (oq::writeSessionFile (file, makeSession ("a")));
    EXPECT_TRUE (folder.getChildFile ("OQ").existsAsFile());
}

TEST_F (SessionFileTest, reportsAFolderInThePlaceOfTheFile)
{
    // create() makes the missing parents, so the session file's own path becomes a folder with
    // content. The failed write must neither empty it nor leave a temporary file beside it.
    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());

    EXPECT_FALSE (oq::writeSessionFile (file, makeSession ("a")));
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (SessionFileTest, stampFollowsTheFile)
{
    EXPECT_EQ (oq::readSessionFileStamp (file), oq::SessionFileStamp {});

    ASSERT_TRUE (file.createDirectory());
    EXPECT_FALSE (oq::readSessionFileStamp (file).exists);
    ASSERT_TRUE (file.deleteRecursively());

    ASSERT_TRUE (oq::writeSessionFile (file, makeSession ("a")));
    const auto first = oq::readSessionFileStamp (file);
    EXPECT_TRUE (first.exists);
    EXPECT_EQ (first.size, file.getSize());
    // Compared in whole seconds, as juce::Time holds only milliseconds: 1700000000123456789 ns and
    // 1700000000123 ms both give 1700000000.
    EXPECT_EQ (first.modifiedNs / 1000000000, file.getLastModificationTime().toMilliseconds() / 1000);
    EXPECT_EQ (first, oq::readSessionFileStamp (file));

    ASSERT_TRUE (oq::writeSessionFile (file, makeSession ("longer")));
    EXPECT_NE (first, oq::readSessionFileStamp (file));

    auto sameSizeLater = oq::readSessionFileStamp (file);
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (5)));
    EXPECT_NE (sameSizeLater, oq::readSessionFileStamp (file));

    // A rewrite of the same size is another file, whatever its time says.
    const auto beforeRewrite = oq::readSessionFileStamp (file);
    const auto time = file.getLastModificationTime();
    ASSERT_TRUE (oq::writeSessionFile (file, makeSession ("longer")));
    ASSERT_TRUE (file.setLastModificationTime (time));
    // Size and time now equal those in beforeRewrite, so the difference has to come from something
    // else in the stamp.
    EXPECT_NE (beforeRewrite, oq::readSessionFileStamp (file));

    oq::deleteSessionFile (file);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (oq::readSessionFileStamp (file), oq::SessionFileStamp {});
}

TEST_F (SessionFileTest, deletesOnlyAFile)
{
    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    oq::deleteSessionFile (file);
    EXPECT_TRUE (file.isDirectory());
}

TEST_F (SessionFileTest, setsAnUnreadableFileAsideReplacingAnOlderOne)
{
    const auto setAside = file.getSiblingFile (".production.session.corrupt");
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_TRUE (file.replaceWithText ("new garbage"));
    ASSERT_TRUE (setAside.replaceWithText ("old garbage"));

    oq::setAsideCorruptSessionFile (file);

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (setAside.loadFileAsString(), "new garbage");
}

TEST_F (SessionFileTest, aFailedSetAsideLeavesTheFile)
{
    const auto setAside = file.getSiblingFile (".production.session.corrupt");
    // A folder with content cannot be replaced by a file, so setting aside has to fail here; the
    // text then stays where it was and is not lost.
    ASSERT_TRUE (setAside.getChildFile ("inside").create().wasOk());
    ASSERT_TRUE (file.replaceWithText ("garbage"));

    oq::setAsideCorruptSessionFile (file);

    EXPECT_EQ (file.loadFileAsString(), "garbage");
    EXPECT_TRUE (setAside.getChildFile ("inside").existsAsFile());
}

TEST_F (SessionFileTest, readsTextWithAByteOrderMark)
{
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_TRUE (file.replaceWithText ("{\"a\": 1}", false, true));

    juce::String whyNot;
    EXPECT_EQ (oq::readSessionFileText (file, whyNot), juce::String ("{\"a\": 1}"));
}

TEST_F (SessionFileTest, readsBytesThatAreNotUtf8AsWindows1252)
{
    ASSERT_TRUE (file.create().wasOk());
    // Eleven bytes, of which 0xff can never occur in UTF-8. In Windows-1252 0xff and 0xc0 are
    // U+00FF and U+00C0, which come out as the UTF-8 pairs c3 bf and c3 80.
    ASSERT_TRUE (file.replaceWithData ("{\"a\": \"\xff\xc0\"}", 11));

    juce::String whyNot;
    EXPECT_EQ (oq::readSessionFileText (file, whyNot).value_or ("").toStdString(), "{\"a\": \"\xc3\xbf\xc3\x80\"}");
}

TEST (SessionFileText, tellsJsonFromTextBeingWritten)
{
    const std::string deep (200, '[');
    // False covers text that is cut short as well as text that is no object or array: a bare 42 is
    // valid JSON and still gives false.
    const std::pair<const char*, bool> cases[] = {
        { "{}", true }, { "[]", true }, { "{\"id_token\": 1}", true }, { "  {\"a\": [1]}  ", true },
        { "", false }, { "  \r\n", false }, { "{\"id_token\": \"abc", false }, { "{\"a\": 1", false },
        { "garbage", false }, { "42", false },
        { deep.c_str(), true }, // complete: it can never parse
    };

    for (const auto& [text, isJson] : cases)
        EXPECT_EQ (oq::isJsonText (text), isJson) << text;
}

TEST (SessionFileText, errorTextsNameTheReason)
{
    EXPECT_EQ (oq::describeUnreadableSessionFile ("missing access_token"),
               "Your saved sign-in could not be read (missing access_token) and was set aside. Please sign in again.");

    const auto saveFailure = oq::describeSessionSaveFailure();
    EXPECT_TRUE (saveFailure.contains ("permission"));
    EXPECT_TRUE (saveFailure.contains ("sign in again"));
    EXPECT_TRUE (saveFailure.contains ("support"));
}

TEST_F (SessionFileTest, readersNeverSeeAHalfWrittenFile)
{
    // The long token has 4 x 2000 = 8000 characters, so the texts differ greatly in length and a
    // cut or mixed read matches neither.
    const oq::Session sessions[] = { makeSession ("short"), makeSession (juce::String::repeatedString ("long", 2000)) };
    ASSERT_TRUE (oq::writeSessionFile (file, sessions[0]));

    // The writers go on until the reader has seen each text (or a long while has
    // passed, or the reader has stopped at a bad read); the reader goes on until both
    // writers have ended.
    std::atomic<bool> failed { false };
    std::atomic<bool> readerStopped { false };
    std::atomic<bool> seen[2] { { false }, { false } };
    std::atomic<int> writersDone { 0 };
    std::vector<std::thread> writers;

    for (const auto& session : sessions)
        writers.emplace_back ([&]
        {
            // Unless the reader stops, each writer makes at least 300 rounds and goes on, up to
            // 20000, while one of the texts is still unseen.
            for (int i = 0; ! readerStopped && (i < 300 || (! (seen[0] && seen[1]) && i < 20000)); ++i)
                failed = failed || ! oq::writeSessionFile (file, session);

            ++writersDone;
        });

    juce::String badRead;

    while (badRead.isEmpty() && writersDone < 2)
    {
        juce::String whyNot;
        // A failed read becomes a text that matches neither session, so it counts as a bad read
        // and carries its reason.
        const auto text = oq::readSessionFileText (file, whyNot).value_or ("(unread: " + whyNot + ")");

        if (text == sessions[0].toJson())
            seen[0] = true;
        else if (text == sessions[1].toJson())
            seen[1] = true;
        else
            badRead = text;
    }

    // Has to come before the joins: after a bad read the writers could otherwise run on to their
    // limit.
    readerStopped = true;

    for (auto& writer : writers)
        writer.join();

    EXPECT_TRUE (badRead.isEmpty()) << "read " << badRead.length() << " characters: " << badRead.substring (0, 80);
    EXPECT_TRUE (seen[0]) << "the short text was never read";
    EXPECT_TRUE (seen[1]) << "the long text was never read";
    EXPECT_FALSE (failed);
}
} // namespace
