/*
 * Checks SettingsFile against real files: saving after a delay, merging between instances, the
 * lock beside the file, and the handling of content that cannot be read. Every test uses the
 * fixture's single location, and values are mostly checked by opening the file afresh rather than
 * by asking the object that wrote them, so a value counts only once it is on disk. Delayed saves
 * need a running message loop, so the tests that expect one pump it while they wait.
 */
#include "assistant/SettingsFile.h"
#include "platform/ProcessFileLock.h"

#include "support/FilePermissions.h"
#include "support/HostileFiles.h"
#include "support/Pump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace oq;

namespace
{
    struct SettingsFileTest : testing::Test
    {
        SettingsFileTest() { juce::initialiseJuce_GUI(); }

        // The SettingsFile objects are locals of the test bodies, so they are destroyed, and write
        // what is pending, before this runs.
        ~SettingsFileTest() override
        {
            // Deleting the folder rather than the file also takes the lock and set-aside files, so
            // nothing carries over to the next test.
            location.getParentDirectory().deleteRecursively();
            juce::shutdownJuce_GUI();
        }

        // Opens the file anew on each call, so it sees what is there now. The fallback text tells
        // a missing key from one with an empty value.
        juce::String valueOnDisk (const juce::String& key) const
        {
            return juce::PropertiesFile (location, {}).getValue (key, "(absent)");
        }

        const juce::File location = juce::File (oqtest::temporaryHome())
                                        .getChildFile ("settings-file-test")
                                        .getChildFile (".properties");
    };
} // namespace

TEST_F (SettingsFileTest, theDefaultFileIsInTheSettingsFolder)
{
    EXPECT_EQ (SettingsFile::getDefaultFile().getFileName(), ".properties");
    EXPECT_EQ (SettingsFile::getDefaultFile().getParentDirectory().getFileName(), "OQ");
}

TEST_F (SettingsFileTest, aChangeIsSavedAfterTheDelayAsJuceXmlReadableByItsOwnerOnly)
{
    SettingsFile file (location);
    file.setValue ("last_saved_verbosity_level", "Verbosity_Low");

    // setValue must only schedule the save. The wait that follows allows four times the delay,
    // which leaves room for a slow machine.
    EXPECT_FALSE (location.exists()) << "saved at once";
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return location.exists(); }, 4 * SettingsFile::saveDelayMs));

    EXPECT_EQ (valueOnDisk ("last_saved_verbosity_level"), "Verbosity_Low");
    EXPECT_FALSE (file.needsToBeSaved());

    // Reads the raw XML to pin the format itself: a PROPERTIES root whose VALUE child carries the
    // key in name and the value in val.
    const auto xml = juce::parseXML (location);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    ASSERT_NE (xml->getChildByName ("VALUE"), nullptr);
    EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("name"), "last_saved_verbosity_level");
    EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("val"), "Verbosity_Low");

    // Octal 0600 is read and write for the owner and nothing for the group or others.
    EXPECT_EQ (oqtest::permissionsOf (location), 0600);
}

TEST_F (SettingsFileTest, destroyingTheObjectSavesPendingChanges)
{
    {
        // Nothing pumps the message loop in this test, so the only thing that can write the file
        // is the destructor at the end of this block.
        SettingsFile file (location);
        file.setValue ("background_animation_disabled", "true");
    }

    EXPECT_EQ (valueOnDisk ("background_animation_disabled"), "true");
    EXPECT_EQ (SettingsFile (location).getValue ("background_animation_disabled"), "true");
}

TEST_F (SettingsFileTest, nothingIsWrittenWithoutAChange)
{
    {
        SettingsFile file (location);
        // Asking for a missing key with a fallback must not count as a change, or the destructor
        // would create the file.
        EXPECT_EQ (file.getValue ("anything", "default"), "default");
    }

    EXPECT_FALSE (location.exists());
}

TEST_F (SettingsFileTest, twoInstancesKeepEachOthersChoices)
{
    // Both instances exist before there is a file, so neither has seen the other's key. If second
    // wrote only its own values, its save would wipe out what first had just stored.
    SettingsFile first (location);
    SettingsFile second (location);

    first.setValue ("last_saved_verbosity_level", "Verbosity_Low");
    second.setValue ("should_run_tutorial", "false");
    ASSERT_TRUE (first.saveChanges());
    ASSERT_TRUE (second.saveChanges());

    EXPECT_EQ (valueOnDisk ("last_saved_verbosity_level"), "Verbosity_Low");
    EXPECT_EQ (valueOnDisk ("should_run_tutorial"), "false");

    // A later change of one key by the first keeps the second's key, and a key the first
    // removes goes while the others stay.
    first.setValue ("orchestrator_model_id", 7);
    // The removal has to be applied to the file as a change of its own. A merge that only added
    // keys would leave the old value on disk.
    first.removeValue ("last_saved_verbosity_level");
    ASSERT_TRUE (first.saveChanges());

    EXPECT_EQ (valueOnDisk ("orchestrator_model_id"), "7");
    EXPECT_EQ (valueOnDisk ("last_saved_verbosity_level"), "(absent)");
    EXPECT_EQ (valueOnDisk ("should_run_tutorial"), "false");
}

TEST_F (SettingsFileTest, instancesSavingAtTheSameTimeKeepEachOthersChoices)
{
    // Each instance, as another process would, reads, merges and writes the file over and
    // over; the last value of every key must survive the others' writes.
    constexpr int instances = 4, saves = 150;
    std::vector<std::thread> savers;

    for (int i = 0; i < instances; ++i)
        savers.emplace_back ([this, i]
        {
            // Each thread builds its own instance, so the threads meet only at the file. Each also
            // writes a key of its own, instance-0 to instance-3, so a wrong final value means a
            // lost write and not a competing one.
            SettingsFile file (location);

            for (int count = 1; count <= saves; ++count)
            {
                file.setValue ("instance-" + juce::String (i), count);

                // saveChanges returns false while another instance holds the lock, hence the
                // retries. If all 100 fail, the change stays pending and the next count replaces
                // it under the same key.
                for (int attempt = 0; attempt < 100 && ! file.saveChanges(); ++attempt)
                    juce::Thread::yield();
            }
        });

    for (auto& saver : savers)
        saver.join();

    // The joins above mean every instance has been destroyed, so nothing is writing any more and
    // each key must read 150.
    for (int i = 0; i < instances; ++i)
        EXPECT_EQ (valueOnDisk ("instance-" + juce::String (i)), juce::String (saves)) << "instance " << i;
}

TEST_F (SettingsFileTest, aSaveWaitsForAnotherInstanceThatHoldsTheLock)
{
    SettingsFile file (location);
    file.setValue ("should_run_tutorial", "false");

    {
        // The test takes the lock file itself, as another process would. The save must then fail
        // and leave no settings file behind.
        const platform::ProcessFileLock other (location.getSiblingFile (".properties.lock"), 0);
        ASSERT_TRUE (other.isHeld());
        EXPECT_FALSE (file.saveChanges());
        EXPECT_FALSE (location.exists());
    }

    // The lock went with the block above and the test asks for no further save, so the file can
    // only come from the object's own delayed one. That shows the refused save kept its change.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return location.exists(); }, 4 * SettingsFile::saveDelayMs));
    EXPECT_EQ (valueOnDisk ("should_run_tutorial"), "false");
}

TEST_F (SettingsFileTest, aMalformedFileReadsAsEmptyAndIsReplacedOnSave)
{
    // The malformed text is written before any SettingsFile exists, so the test has to create the
    // folder. The text breaks off inside a tag, and no part of it may turn up as a property.
    ASSERT_TRUE (location.getParentDirectory().createDirectory());
    ASSERT_TRUE (location.replaceWithText ("<PROPERTIES><VALUE name="));

    SettingsFile file (location);
    EXPECT_EQ (file.getAllProperties().size(), 0);

    file.setValue ("worker_model_id", -1);
    ASSERT_TRUE (file.saveChanges());
    EXPECT_EQ (valueOnDisk ("worker_model_id"), "-1");
}

TEST_F (SettingsFileTest, aFileThatCannotBeReadSafelyIsSetAsideBeforeItIsRead)
{
    auto cases = oqtest::hostileSpecialFiles();
    cases.push_back ({ "deep elements", [] (const juce::File& f)
                       { return oqtest::writeText (f, "<PROPERTIES>" + oqtest::deeplyNested ("<VALUE>")); }, "" });
    // The entity a is defined as two references to itself, so expanding it would never end.
    cases.push_back ({ "recursive entities", [] (const juce::File& f)
                       { return oqtest::writeText (f, "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;&a;\">]><PROPERTIES><VALUE name=\"k\" val=\"&a;\"/></PROPERTIES>"); }, "" });
    cases.push_back ({ "garbage", [] (const juce::File& f) { return oqtest::writeText (f, "\x01\x02 not a settings file"); }, "" });

    const auto setAside = location.getSiblingFile (".properties.corrupt");

    for (const auto& c : cases)
    {
        // Each case runs twice: with the bad file in place before the object is made, and with the
        // file appearing after the object has loaded and saved.
        for (const auto atSave : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (atSave ? " at a save" : " at loading"));
            // Both paths are cleared first, so a file set aside by an earlier run cannot satisfy
            // the checks below.
            setAside.deleteFile();
            location.deleteFile();
            std::unique_ptr<SettingsFile> file;

            if (atSave)
            {
                file = std::make_unique<SettingsFile> (location);
                file->setValue ("worker_model_id", 1);
                ASSERT_TRUE (file->saveChanges());
                ASSERT_TRUE (location.deleteFile());
            }

            ASSERT_TRUE (c.make (location));

            if (! atSave)
                file = std::make_unique<SettingsFile> (location);

            // At loading, the constructor alone must have moved the bad file. At a save nothing
            // has looked at it yet, so this check passes regardless and the one after saveChanges
            // decides.
            EXPECT_TRUE (oqtest::somethingAt (setAside) || atSave);

            file->setValue ("orchestrator_model_id", 7);
            ASSERT_TRUE (file->saveChanges());
            EXPECT_TRUE (oqtest::somethingAt (setAside));
            EXPECT_EQ (valueOnDisk ("orchestrator_model_id"), "7");
            file.reset();

            // The next load is clean.
            SettingsFile next (location);
            EXPECT_EQ (next.getValue ("orchestrator_model_id"), "7");
            // The key k occurs in the recursive entities case. Finding it here would mean that
            // content of the refused file had been merged into the new one.
            EXPECT_FALSE (next.containsKey ("k"));
        }
    }

    setAside.deleteFile();
}

