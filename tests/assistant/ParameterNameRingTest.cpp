/*
 * Checks a bounded ring that takes names from many threads and gives them to one reader. A push
 * copies a name in, or reports that the ring is full or closed; a drain hands the waiting names to
 * a callback in order. Beside the names there is a mark that a drain is due, set by a push or by
 * hand and cleared by takeDrainDue, and an optional signal fires when it becomes set. The tests
 * cover cutting long names, wrapping round the end, refusal, concurrent writers, and names pushed
 * during a drain.
 */
#include "assistant/ParameterNameRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace oq;

namespace
{
    std::vector<std::string> drainAll (ParameterNameRing& ring)
    {
        std::vector<std::string> names;
        ring.drain ([&names] (const char* name) { names.emplace_back (name); });
        return names;
    }

    bool added (ParameterNameRing& ring, const char* name) { return ring.push (name) == ParameterNameRing::Push::added; }

    // text in a heap block of exactly its size, so that a read past its end shows under
    // AddressSanitizer.
    std::unique_ptr<char[]> exactBlock (const std::string& text)
    {
        // The extra byte is for the terminating zero, which the copy below includes.
        auto block = std::make_unique<char[]> (text.size() + 1);
        std::memcpy (block.get(), text.c_str(), text.size() + 1);
        return block;
    }

    // A different byte at every position, so that a piece copied to the wrong place shows.
    std::string patterned (size_t length, size_t seed)
    {
        std::string text;

        // The bytes run from '!' to 'z', so none is a zero that would end the name early or part
        // of a longer character that could be cut. The seed shifts the pattern, so neighbouring
        // batches differ at the same position.
        for (size_t i = 0; i < length; ++i)
            text += (char) ('!' + ((i + seed) % 90));

        return text;
    }
} // namespace

TEST (ParameterNameRing, namesLongerThanASlotAreCutAtACharacterBoundary)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };

    const std::string e = "\xc3\xa9";
    // At most 127 bytes of a name are kept. After 126 bytes a two-byte character would reach 128
    // and is dropped whole; after 125 it ends at 127 and stays. Of the four-byte characters 31
    // fit, making 124 bytes, as one more would make 128.
    const Case cases[] {
        { "empty", "", "" },
        { "127Bytes", std::string (127, 'x'), std::string (127, 'x') },
        { "128Bytes", std::string (128, 'x'), std::string (127, 'x') },
        { "aTwoByteCharacterAcrossTheCut", std::string (126, 'x') + e + "tail", std::string (126, 'x') },
        { "aTwoByteCharacterEndingAtTheCut", std::string (125, 'x') + e + "tail", std::string (125, 'x') + e },
        { "fourByteCharacters", [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xf0\x9f\x8e\xb9"; return s; }(),
          [] { std::string s; for (int i = 0; i < 31; ++i) s += "\xf0\x9f\x8e\xb9"; return s; }() },
    };

    for (const auto& c : cases)
    {
        ParameterNameRing ring;
        EXPECT_TRUE (added (ring, c.text.c_str())) << c.name;
        EXPECT_EQ (drainAll (ring), std::vector<std::string> { c.expected }) << c.name;
    }
}

// Names of every length, batch after batch, until they have gone round the ring three
// times: each length lands at many places, across the ring's end among them, over space
// that longer names held before.
TEST (ParameterNameRing, namesOfEveryLengthArriveWholeWhereverTheyLand)
{
    ParameterNameRing ring;
    size_t bytesSent = 0;

    for (size_t batch = 0; bytesSent < 3 * 65536; ++batch)
    {
        std::vector<std::string> sent;

        // Start and step vary with the batch: batch 0 takes lengths 0, 1, 2, batch 1 takes 1, 3,
        // 5, and batch 2 takes 2, 5, 8. The same length therefore lands at a different place each
        // time.
        for (size_t length = batch % 7; length < ParameterNameRing::textBytes; length += 1 + batch % 3)
        {
            sent.push_back (patterned (length, batch));
            ASSERT_TRUE (added (ring, exactBlock (sent.back()).get())) << batch << ": " << length;
            bytesSent += length + 2;
        }

        // Emptying the ring after each batch makes room for the next, as a push that finds it full
        // would end the test.
        ASSERT_EQ (drainAll (ring), sent) << batch;
    }
}

TEST (ParameterNameRing, holds256NamesInOrderThenRefusesUntilDrained)
{
    ParameterNameRing ring;
    std::vector<std::string> sent;

    for (int i = 0; i < 256; ++i)
    {
        sent.push_back ("p" + std::to_string (i));
        ASSERT_TRUE (added (ring, sent.back().c_str())) << i;
    }

    // The refused name leaves no trace: the drain that follows gives exactly the 256 names
    // accepted before it.
    EXPECT_EQ (ring.push ("one too many"), ParameterNameRing::Push::full);
    EXPECT_EQ (drainAll (ring), sent);
    EXPECT_TRUE (drainAll (ring).empty());

    EXPECT_TRUE (added (ring, "again"));
    EXPECT_EQ (drainAll (ring), std::vector<std::string> { "again" });
}

// Writers on several threads while one reader drains: every name taken out was sent,
// intact, at most once, and every name the ring accepted was taken out.
TEST (ParameterNameRing, manyWritersAndOneReader)
{
    constexpr int writers = 6;
    constexpr int perWriter = 20000;

    ParameterNameRing ring;
    std::atomic<int> accepted { 0 };
    std::atomic<int> finishedWriters { 0 };
    std::vector<std::thread> threads;

    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            for (int i = 0; i < perWriter; ++i)
            {
                const auto name = "w" + std::to_string (w) + "." + std::to_string (i);

                // A name refused because the ring is full is dropped and not sent again, so the
                // reader's total is compared with the accepted names and not with all 120000 sent.
                if (added (ring, name.c_str()))
                    ++accepted;
            }

            ++finishedWriters;
        });

    std::set<std::string> received;
    int duplicates = 0, malformed = 0;

    const auto take = [&] (const char* name)
    {
        const std::string text (name);

        int writer = -1, index = -1, end = 0;

        // The %n stores how many characters were read but does not add to the result, so a full
        // match gives 2. The byte at that position is looked at only after a match, and must be
        // the end of the name.
        if (std::sscanf (name, "w%d.%d%n", &writer, &index, &end) != 2 || name[end] != '\0'
            || writer < 0 || writer >= writers || index < 0 || index >= perWriter)
            ++malformed;

        if (! received.insert (text).second)
            ++duplicates;
    };

    while (finishedWriters.load() < writers)
        ring.drain (take);

    for (auto& t : threads)
        t.join();

    // Takes the names pushed after the loop's last drain had begun. All writers are joined by now,
    // so nothing can arrive after it.
    ring.drain (take);

    EXPECT_EQ (malformed, 0);
    EXPECT_EQ (duplicates, 0);
    // With no duplicates and no malformed names, equal counts mean that every accepted name came
    // out.
    EXPECT_EQ ((int) received.size(), accepted.load());
    EXPECT_GT (accepted.load(), 0);
}

TEST (ParameterNameRing, aDrainIsDueOnceAfterNamesOrAMark)
{
    ParameterNameRing ring;
    EXPECT_FALSE (ring.takeDrainDue());

    ASSERT_TRUE (added (ring, "a"));
    ASSERT_TRUE (added (ring, "b"));
    EXPECT_TRUE (ring.takeDrainDue());
    EXPECT_FALSE (ring.takeDrainDue()) << "two names, one drain";
    EXPECT_EQ (drainAll (ring), (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE (ring.takeDrainDue()) << "a drain that took everything marks nothing";

    ring.markDrainDue();
    EXPECT_TRUE (ring.takeDrainDue());
}

TEST (ParameterNameRing, aClosedRingRefusesNamesAndStillGivesUpThoseBefore)
{
    ParameterNameRing ring;
    ASSERT_TRUE (added (ring, "before"));
    ring.close();

    EXPECT_EQ (ring.push ("after"), ParameterNameRing::Push::closed);
    // A name that is fully written but not yet drained does not count as an unpublished claim.
    EXPECT_FALSE (ring.hasUnpublishedClaims());
    EXPECT_EQ (drainAll (ring), std::vector<std::string> { "before" });
    EXPECT_FALSE (ring.hasUnpublishedClaims());
}

TEST (ParameterNameRing, aDrainTakesOnlyWhatWasThereWhenItBegan)
{
    ParameterNameRing ring;
    ASSERT_TRUE (added (ring, "a") && added (ring, "b") && added (ring, "c"));
    ASSERT_TRUE (ring.takeDrainDue());

    // A writer that refills every slot the reader frees, as fast host threads do.
    std::vector<std::string> taken;
    // The limit keeps the test finite should the drain follow the names being added.
    int pushedMeanwhile = 0;
    ring.drain ([&] (const char* name)
    {
        taken.emplace_back (name);

        if (pushedMeanwhile < 1000 && added (ring, "more"))
            ++pushedMeanwhile;
    });

    EXPECT_EQ (taken, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_TRUE (ring.takeDrainDue()) << "the names pushed meanwhile made the next drain due";
    // One name was pushed in each of the three callbacks, and all three are still waiting.
    EXPECT_EQ (drainAll (ring).size(), 3u);
}

TEST (ParameterNameRing, onlyThePushThatMakesADrainDueSignals)
{
    int signals = 0;
    ParameterNameRing ring ([&signals] { ++signals; });

    // The first push makes a drain due and signals. The second push and the mark by hand find it
    // already due and stay silent.
    ASSERT_TRUE (added (ring, "a") && added (ring, "b"));
    ring.markDrainDue();
    EXPECT_EQ (signals, 1);

    ASSERT_TRUE (ring.takeDrainDue());
    // Neither taking the mark nor draining the names sends a signal.
    drainAll (ring);
    EXPECT_EQ (signals, 1);

    ASSERT_TRUE (added (ring, "c"));
    EXPECT_EQ (signals, 2) << "a push after the reader took the mark signals again";
}
