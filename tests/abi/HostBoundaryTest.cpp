/*
 * Calls the loaded library through its exported functions as a host would, at the edges of the
 * contract: null arguments, versions outside the range, repeated releases and a change of message
 * thread. Each test that creates an API object also pumps until the shutdown is done, because the
 * release defers it and the next test uses the same loaded library.
 */
#include "abi/LibraryFixture.h"
#include "HostPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

using oqtest::liboq;

TEST (HostBoundary, abiRangeSkipsNullPointers)
{
    liboq().getOqAbiVersionRange (nullptr, nullptr);

    int minimum = 0, maximum = 0;
    liboq().getOqAbiVersionRange (&minimum, nullptr);
    liboq().getOqAbiVersionRange (nullptr, &maximum);
    EXPECT_EQ (minimum, 2);
    EXPECT_EQ (maximum, 4);
}

TEST (HostBoundary, createApiAcceptsExactlyTheAdvertisedRange)
{
    for (const auto version : { INT_MIN, 0, 1, 5, INT_MAX })
    {
        EXPECT_EQ (liboq().createApi (nullptr, version), nullptr) << version;
        // This relies on earlier tests having pumped their own shutdown to its end; a message loop
        // left over from one of them would answer here.
        EXPECT_EQ (liboq().pumpMessages (0), -1) << "a refused version started the message loop";
    }

    for (const auto version : { 2, 3, 4 })
    {
        auto* api = liboq().createApi (nullptr, version);
        EXPECT_NE (api, nullptr) << version;
        EXPECT_GE (liboq().pumpMessages (0), 0);
        liboq().releaseApi (api);
        EXPECT_TRUE (oqhost::pumpUntilShutDown (liboq().pumpMessages)) << version;
    }
}

TEST (HostBoundary, releasingNullOrTwiceIsHarmless)
{
    liboq().releaseApi (nullptr);

    auto* api = liboq().createApi (nullptr, 4);
    liboq().releaseApi (api);
    // The second release comes before the pump, so it reaches the library while the shutdown
    // caused by the first is still to be completed.
    liboq().releaseApi (api);
    EXPECT_TRUE (oqhost::pumpUntilShutDown (liboq().pumpMessages));
}

TEST (HostBoundary, theMessageThreadMovesToTheNextCreatorAfterTheShutdown)
{
    liboq().releaseApi (liboq().createApi (nullptr, 4));
    ASSERT_TRUE (oqhost::pumpUntilShutDown (liboq().pumpMessages));

    // The thread that creates the API object becomes the message thread, so creating, pumping and
    // releasing all happen inside this one.
    std::thread ([]
    {
        auto* api = liboq().createApi (nullptr, 4);
        EXPECT_GE (liboq().pumpMessages (0), 0);

        std::thread ([] { EXPECT_EQ (liboq().pumpMessages (0), -1) << "only the message thread may pump"; }).join();

        liboq().releaseApi (api);
        EXPECT_TRUE (oqhost::pumpUntilShutDown (liboq().pumpMessages));
    }).join();
}

TEST (HostBoundary, messageDescriptorsAreReportedForAPollingHost)
{
    auto* api = liboq().createApi (nullptr, 4);

    const auto count = liboq().getMessageFds (nullptr, 0);
    EXPECT_GE (count, 2) << "the message queue and the timer descriptor";

    // The slots start as -1, which is no valid descriptor, so the count below finds one that was
    // left unwritten.
    std::vector<int> fds ((size_t) count, -1);
    EXPECT_EQ (liboq().getMessageFds (fds.data(), count), count);
    EXPECT_EQ (std::count (fds.begin(), fds.end(), -1), 0);

    liboq().releaseApi (api);
    EXPECT_TRUE (oqhost::pumpUntilShutDown (liboq().pumpMessages));
}

TEST (HostBoundary, assistantServerEntryPointsRefuseANullApi)
{
    EXPECT_EQ (liboq().createAssistantServer (nullptr, "", "", "{}", "", "{}", nullptr, nullptr), nullptr);
    liboq().releaseAssistantServer (nullptr);
}
