// A small plug-in host: starts the fake web services with a signed-in session, loads
// liboq.so, makes the assistant for a demo synthesiser, lets the user turn two knobs on
// the host's own thread, shows the assistant window and releases everything again.
// With --interactive the window stays until the user closes it, so prompts can be
// typed against the fake services.

#include "DemoPlugin.h"
#include "FakeServicesProcess.h"
#include "HostPump.h"
#include "OqLibrary.h"
#include "XErrorTolerance.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
    /** A settings folder of the demo's own, so that it never touches the user's session. */
    std::filesystem::path makePrivateSettingsHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "oq-demo-XXXXXX").string();

        if (::mkdtemp (pattern.data()) == nullptr)
            return {};

        ::setenv ("XDG_CONFIG_HOME", pattern.c_str(), 1);
        const auto settingsFolder = std::filesystem::path (pattern) / "OQ";
        ::mkdir (settingsFolder.c_str(), 0700);
        return pattern;
    }

    constexpr const char* clientId = "oq-demo-client";
    constexpr const char* environment = "demo";
} // namespace

int main (int argc, char** argv)
{
    bool interactive = false;
    std::vector<const char*> paths;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--interactive") == 0)
            interactive = true;
        else
            paths.push_back (argv[i]);
    }

    oqhost::tolerateXErrors(); // a host's own part: the library leaves X errors to it

    const char* libraryPath = paths.size() > 0 ? paths[0] : OQ_LIBRARY_PATH;
    const char* fakeServicesPath = paths.size() > 1 ? paths[1] : OQ_FAKE_SERVICES_PATH;

    const auto home = makePrivateSettingsHome();

    if (home.empty())
    {
        std::fprintf (stderr, "cannot make a private settings folder\n");
        return EXIT_FAILURE;
    }

    const auto sessionFile = home / "OQ" / ("." + std::string (environment) + ".session");
    int result = EXIT_FAILURE;

    {
        const oqdemo::FakeServicesProcess services (fakeServicesPath,
                                                    { "--exit-on-eof", "--client-id", clientId, "--user", "demo-user",
                                                      "--session-file", sessionFile.string() });

        if (! services.isServing())
        {
            std::fprintf (stderr, "the fake services did not start (%s)\n", fakeServicesPath);
            return EXIT_FAILURE;
        }

        std::printf ("fake services at %s; signed in as demo-user\n", services.getBaseUrl().c_str());

        const oqhost::OqLibrary library (libraryPath);
        int minimum = 0, maximum = 0;
        library.getOqAbiVersionRange (&minimum, &maximum);
        std::printf ("liboq ABI versions %d to %d\n", minimum, maximum);

        const auto& url = services.getBaseUrl();
        const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), clientId, environment };
        auto* api = library.createApi (&config, maximum);

        if (api == nullptr)
        {
            std::fprintf (stderr, "CreateApi refused ABI version %d\n", maximum);
            return EXIT_FAILURE;
        }

        oqdemo::DemoPlugin plugin;
        std::printf ("making the assistant\n");
        auto* server = library.createAssistantServer (api, "demo-synth", "", oqdemo::DemoPlugin::parameterSchema(),
                                                      "You are the sound designer of a small subtractive synthesiser.",
                                                      oqdemo::DemoPlugin::defaultSettings(), &oqdemo::DemoPlugin::freeString,
                                                      &plugin);

        // The server asks the services for the user, the models and the history meanwhile.
        oqhost::pumpFor (library.pumpMessages, 1500);

        if (server != nullptr)
        {
            std::thread audioThread ([&]
                                     {
                                         plugin.turnKnob (*server, "cutoff", 0.8);
                                         plugin.turnKnob (*server, "drive", 0.3);
                                     });
            audioThread.join();
            oqhost::pumpFor (library.pumpMessages, 500);

            server->setVisible (true);
            oqhost::pumpFor (library.pumpMessages, 1000);
            std::printf ("assistant window visible: %s\n", server->isVisible() ? "yes" : "no");

            if (interactive)
            {
                std::printf ("type a prompt in the assistant window; close the window to end the demo\n");
                while (server->isVisible())
                    oqhost::pumpFor (library.pumpMessages, 100);
            }
            library.releaseAssistantServer (server);
        }
        else
        {
            std::fprintf (stderr, "CreateAssistantServer returned null\n");
        }

        library.releaseApi (api);
        const auto shutDown = oqhost::pumpUntilShutDown (library.pumpMessages);
        std::printf (shutDown ? "released; the library's GUI layer has shut down\n"
                              : "released, but the GUI layer did not shut down\n");
        result = shutDown && server != nullptr ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
