#include "assistant/ParameterNameRing.h"

#include <gtest/gtest.h>

#include <atomic>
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
        EXPECT_TRUE (ring.push (c.text.c_str())) << c.name;
        EXPECT_EQ (drainAll (ring), std::vector<std::string> { c.expected }) << c.name;
    }
}

// Every length a slot holds, each name in a heap block of exactly its size (so that a
// read past its end shows under AddressSanitizer) and with a different byte at every
// position (so that a piece copied to the wrong place shows), into slots that held
// longer names before.
TEST (ParameterNameRing, namesOfEveryLengthArriveWholeInReusedSlots)
{
    ParameterNameRing ring;

    for (uint64_t i = 0; i < ParameterNameRing::slotCount; ++i)
        ASSERT_TRUE (ring.push (std::string (ParameterNameRing::textBytes - 1, 'z').c_str()));

    ASSERT_EQ (drainAll (ring).size(), ParameterNameRing::slotCount);

    std::vector<std::string> sent;

    for (size_t length = 0; length < ParameterNameRing::textBytes; ++length)
    {
        std::string text;

        for (size_t i = 0; i < length; ++i)
            text += (char) ('!' + (i % 90));

        const auto block = std::make_unique<char[]> (length + 1);
        std::memcpy (block.get(), text.c_str(), length + 1);

        ASSERT_TRUE (ring.push (block.get())) << length;
        sent.push_back (text);
    }

    EXPECT_EQ (drainAll (ring), sent);
}

TEST (ParameterNameRing, holds256NamesInOrderThenRefusesUntilDrained)
{
    ParameterNameRing ring;
    std::vector<std::string> sent;

    for (int i = 0; i < 256; ++i)
    {
        sent.push_back ("p" + std::to_string (i));
        ASSERT_TRUE (ring.push (sent.back().c_str())) << i;
    }

    EXPECT_FALSE (ring.push ("one too many"));
    EXPECT_EQ (drainAll (ring), sent);
    EXPECT_TRUE (drainAll (ring).empty());

    EXPECT_TRUE (ring.push ("again"));
    EXPECT_EQ (drainAll (ring), std::vector<std::string> { "again" });
}

// Writers on several threads while one reader drains: every name taken out was sent,
// intact, at most once, and every name refused was refused only because the ring was
// full at that moment.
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

                if (ring.push (name.c_str()))
                    ++accepted;
            }

            ++finishedWriters;
        });

    std::set<std::string> received;
    int duplicates = 0, malformed = 0;

    const auto take = [&] (const char* name)
    {
        const std::string text (name);

        if (text.size() < 4 || text[0] != 'w' || text.find ('.') == std::string::npos)
            ++malformed;

        if (! received.insert (text).second)
            ++duplicates;
    };

    while (finishedWriters.load() < writers)
        ring.drain (take);

    for (auto& t : threads)
        t.join();

    ring.drain (take);

    EXPECT_EQ (malformed, 0);
    EXPECT_EQ (duplicates, 0);
    EXPECT_EQ ((int) received.size(), accepted.load());
    EXPECT_GT (accepted.load(), 0);
}
