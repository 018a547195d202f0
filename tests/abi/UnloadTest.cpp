// A host that releases everything and unloads the library, in a process of its own:
// the library is loaded there for the first time and nothing else holds it.

#include "HostPump.h"
#include "HostStrings.h"
#include "OqLibrary.h"
#include "RecordingClient.h"
#include "support/ThreadCensus.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
    bool isMapped (const std::string& path)
    {
        std::ifstream maps ("/proc/self/maps");
        const auto name = std::filesystem::path (path).filename().string();

        for (std::string line; std::getline (maps, line);)
            if (line.find (name) != std::string::npos)
                return true;

        return false;
    }

    // Every thread the library starts has a name of its own; the main thread, and a
    // sanitizer's, keep the process's. A joined thread stays listed for a moment, so
    // this waits up to five seconds for the others to go.
    bool noThreadOfTheLibraryLeft()
    {
        std::ifstream comm ("/proc/self/comm");
        std::string processName;
        std::getline (comm, processName);

        const auto unnamed = oqtest::countThreadsNamed (processName);
        return oqtest::countThreadsNamedOnceEnded ("", unnamed) == unnamed;
    }

    [[noreturn]] void failWith (int code, const char* why)
    {
        std::fprintf (stderr, "%s\n", why);
        std::_Exit (code);
    }

    // Creates an API object and a server, releases both on the message thread without
    // pumping, and checks that the request workers ended in the releasing calls.
    void releaseOnTheMessageThread (const oqhost::OqLibrary& library)
    {
        oqhost::RecordingClient client;
        auto* api = library.createApi (nullptr, 4);
        auto* server = library.createAssistantServer (api, "p1", "u1", "{}", "", R"({"gain": 0.5})",
                                                       &oqhost::HostStrings::freeHostString, &client);

        if (api == nullptr || server == nullptr)
            failWith (3, "no API object or server");

        library.releaseAssistantServer (server);
        library.releaseApi (api);

        if (oqtest::countThreadsNamedOnceEnded ("oq::RequestSche", 0) != 0)
            failWith (4, "request workers still run after the releases");
    }
} // namespace

TEST (Unload, releasingOnTheMessageThreadStopsTheWorkersAtOnceAndTheLibraryUnloadsAfterThePump)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            oqhost::OqLibrary library (OQ_LIBRARY_PATH);
            releaseOnTheMessageThread (library);

            if (! oqhost::pumpUntilShutDown (library.pumpMessages))
                failWith (5, "the deferred shutdown did not run");

            if (::dlclose (library.handle) != 0)
                failWith (6, "dlclose failed");

            if (! noThreadOfTheLibraryLeft())
                failWith (7, "a thread outlived the library");

            if (isMapped (OQ_LIBRARY_PATH))
                failWith (8, "the library stayed mapped");

            std::_Exit (0);
        },
        testing::ExitedWithCode (0), "");
}
