// A small plug-in host: starts the fake web services with a signed-in session, loads
// liboq.so, makes the assistant for a demo synthesiser, lets the user turn two knobs on
// the host's own thread and shows the assistant window. Then, as the user would, it
// types a prompt into the window's input and sends it with Return, prints the settings
// the library applies and the answer's description, asks for "a bit less", saves a
// picture of the window after each step and releases everything again.
// With --interactive the window stays on the user's display until the user closes it,
// and nothing is typed for them.

#include "CannedData.h"
#include "DemoPlugin.h"
#include "FakeJson.h"
#include "FakeServicesProcess.h"
#include "HostPump.h"
#include "OqLibrary.h"
#include "PlainText.h"
#include "WindowUser.h"
#include "XErrorTolerance.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    const char* const usage =
        "usage: oq-demo-host [--interactive] [--prompt TEXT] [--screenshots FOLDER] [LIBOQ.SO [OQ-FAKE-SERVICES]]\n"
        "  --interactive        keep the window on the display until it is closed; type prompts yourself\n"
        "  --prompt TEXT        the first prompt to post, in place of the built-in one\n"
        "  --screenshots FOLDER save a PNG picture of the window after each step there\n";

    // What the user may choose. The defaults make a run without arguments possible: the two paths
    // come from build-time macros, and an empty screenshot folder means that no pictures are
    // saved.
    struct CommandLine
    {
        bool interactive = false;
        std::string prompt = oqfake::canned::padPrompt;
        std::string screenshotFolder;
        std::string libraryPath = OQ_LIBRARY_PATH;
        std::string fakeServicesPath = OQ_FAKE_SERVICES_PATH;
    };

    // Returns nothing for a command line it cannot use, and main then prints the usage text. For
    // example, "--prompt warmer my.so" gives the prompt "warmer" and the library path "my.so".
    std::optional<CommandLine> parseCommandLine (int argc, char** argv)
    {
        CommandLine commandLine;
        std::vector<std::string> paths;

        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            // An option that needs a value but comes last matches neither value branch. As it
            // starts with "--" it is no path either, so it ends in the refusal below; an empty
            // prompt goes the same way, and so does a third path.
            const bool hasValue = i + 1 < argc;

            if (argument == "--interactive")
                commandLine.interactive = true;
            else if (argument == "--prompt" && hasValue && argv[i + 1][0] != '\0')
                commandLine.prompt = argv[++i];
            else if (argument == "--screenshots" && hasValue)
                commandLine.screenshotFolder = argv[++i];
            else if (argument.rfind ("--", 0) != 0 && paths.size() < 2)
                paths.push_back (argument);
            else
                return std::nullopt;
        }

        // The paths are told apart by position alone, so the fake services' path can be given only
        // after a library path.
        if (paths.size() > 0)
            commandLine.libraryPath = paths[0];

        if (paths.size() > 1)
            commandLine.fakeServicesPath = paths[1];

        return commandLine;
    }

    /** A settings folder of the demo's own, so that it never touches the user's session. */
    std::filesystem::path makePrivateSettingsHome()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "oq-demo-XXXXXX").string();

        if (::mkdtemp (pattern.data()) == nullptr)
            return {};

        ::setenv ("XDG_CONFIG_HOME", pattern.c_str(), 1);
        // The folder is made here because the tutorial file is written straight into it, and
        // opening a file for writing creates no missing folders.
        const auto settingsFolder = std::filesystem::path (pattern) / "OQ";
        ::mkdir (settingsFolder.c_str(), 0700);
        return pattern;
    }

    /** Marks the first-use tutorial as run, so that its bubbles do not cover the pictures. */
    void skipTutorial (const std::filesystem::path& settingsFolder)
    {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before the library is loaded.
        std::ofstream (settingsFolder / ".properties") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                                          "  <VALUE name=\"should_run_tutorial\" val=\"false\"/>\n</PROPERTIES>\n";
    }

    void printDescription (const oqfake::Json& round, const std::string& heading = "O.Q.:")
    {
        std::printf ("  %s\n", heading.c_str());

        // A round without a description text is treated as empty and prints just the heading. The
        // width of 72 columns does not count the six blanks of indentation.
        for (const auto& line : oqdemo::plainTextLines (round["description"].stringOr (""), 72))
            std::printf ("      %s\n", line.c_str());
    }

    /** The rounds the fake services described since the last call, from what they printed. */
    std::vector<oqfake::Json> describedRounds (oqdemo::FakeServicesProcess& services)
    {
        // Taking the lines also removes them from the process object, so a round is returned once
        // and a caller that ignores the result loses it. Lines without the prefix, or with text
        // after it that does not parse, are dropped.
        std::vector<oqfake::Json> rounds;
        const std::string prefix = "described ";

        for (const auto& line : services.takeLines())
            if (line.rfind (prefix, 0) == 0)
                if (auto round = oqfake::Json::parse (line.substr (prefix.size())))
                    rounds.push_back (std::move (*round));

        return rounds;
    }

    // The steps of one demo run. Apart from the WindowUser it holds references only, so the
    // library, server, services and command line in main must outlive it, and it must not be used
    // once the server has been released.
    struct Demo
    {
        const oqhost::OqLibrary& library;
        oq::AssistantServer& server;
        oqdemo::FakeServicesProcess& services;
        const CommandLine& commandLine;
        oqdemo::WindowUser user;

        /** Looks at the window until it holds still, and saves what it shows when asked to. */
        bool savePicture (const char* what, const char* fileName)
        {
            // The look is taken even when no pictures are wanted, so the wait for a still window
            // separates the steps in both cases.
            const auto picture = user.look();

            if (commandLine.screenshotFolder.empty())
                return true;

            const auto path = std::filesystem::path (commandLine.screenshotFolder) / fileName;

            // A width of 0 means that there is no picture to write. This ends the demo only when a
            // folder was given, as the method has already returned otherwise.
            if (picture.width == 0 || ! picture.writePng (path.string()))
            {
                std::fprintf (stderr, "cannot save the picture %s\n", path.c_str());
                return false;
            }

            std::printf ("  picture of %s: %s\n", what, path.c_str());
            return true;
        }

        /** Posts the prompt through the window and waits for the description of its answer. */
        bool post (const std::string& prompt)
        {
            std::printf ("  you: %s\n", prompt.c_str());
            user.post (prompt);

            // Filled by the polling function below, which runs on this thread between message
            // pumps. If several rounds arrive in one poll, the last one wins.
            std::optional<oqfake::Json> answer;
            oqhost::pumpUntil (library.pumpMessages, [&]
            {
                for (auto& round : describedRounds (services))
                    answer = std::move (round);

                return answer.has_value();
            }, 60000);

            if (! answer)
            {
                std::fprintf (stderr, "the fake assistant described no answer within 60 s\n");
                return false;
            }

            printDescription (*answer);

            // The services report the prompt they received, so this comparison finds keystrokes
            // that were lost or changed on the way through the window.
            if ((*answer)["prompt"].stringOr ("") != prompt)
            {
                std::fprintf (stderr, "the answer is for the prompt \"%s\", not for the one typed\n", (*answer)["prompt"].stringOr ("").c_str());
                return false;
            }

            return true;
        }

        // The scripted session. Each step needs the state that the one before it left in the
        // window, so the first failure ends the run with false.
        bool run()
        {
            if (! user.canUseTheWindow())
            {
                std::fprintf (stderr, "no X display with the XTest extension to type into the window\n");
                return false;
            }

            // Missing parent folders are made too, and a folder that already exists is no error.
            if (! commandLine.screenshotFolder.empty())
                std::filesystem::create_directories (commandLine.screenshotFolder);

            // Typing has to wait for the signed-in page, as the prompt input belongs to the chat.
            if (! user.waitForTheSignedInUser())
            {
                std::fprintf (stderr, "the window showed no signed-in user within 30 s\n");
                return false;
            }

            if (! savePicture ("the signed-in chat", "1-signed-in-chat.png"))
                return false;

            std::printf ("posting a prompt: typed into the window's input and sent with Return\n");

            // The || stops at a failed post, so no picture is saved under the name of an answer
            // that never came.
            if (! post (commandLine.prompt) || ! savePicture ("the answer", "2-answer.png"))
                return false;

            std::printf ("posting a second prompt that refers to the first\n");

            // This prompt makes sense only as a follow-up in the same conversation, so it cannot
            // be moved before the first one.
            if (! post (oqfake::canned::aBitLessPrompt) || ! savePicture ("the second answer", "3-a-bit-less.png"))
                return false;

            std::printf ("opening the history page with the window's history button\n");
            user.pressHistoryButton();
            return savePicture ("the history", "4-history.png");
        }

        void runInteractively()
        {
            std::printf ("type a prompt in the assistant window; close the window to end the demo\n");

            // Pumping in slices of 100 ms keeps the window responsive while the services' output
            // is read between slices. Reading it regularly also keeps the pipe from filling up,
            // which would block the child when it prints.
            while (server.isVisible())
            {
                oqhost::pumpFor (library.pumpMessages, 100);

                for (const auto& round : describedRounds (services))
                    printDescription (round, "O.Q., answering \"" + round["prompt"].stringOr ("") + "\":");
            }
        }
    };

    // The client id goes both to the fake services and into the API configuration, so the two
    // sides agree on it.
    constexpr const char* clientId = "oq-demo-client";
    constexpr const char* environment = "demo";
    // The same rectangle places the window and is given to the WindowUser, so the simulated user
    // works with the bounds the window was asked to take.
    constexpr oqdemo::WindowBounds windowBounds { 40, 40, 600, 800 };
} // namespace

int main (int argc, char** argv)
{
    // A bad command line ends with exit code 2, which a script can tell from EXIT_FAILURE for a
    // demo that went wrong.
    const auto commandLine = parseCommandLine (argc, argv);

    if (! commandLine)
    {
        std::fputs (usage, stderr);
        return 2;
    }

    std::setvbuf (stdout, nullptr, _IOLBF, 0); // each line as it happens, also into a pipe
    oqhost::tolerateXErrors(); // a host's own part: the library leaves X errors to it

    // This sets XDG_CONFIG_HOME for the whole process, so it has to run before the library is
    // loaded and before the services start, as the child inherits the environment.
    const auto home = makePrivateSettingsHome();

    if (home.empty())
    {
        std::fprintf (stderr, "cannot make a private settings folder\n");
        return EXIT_FAILURE;
    }

    // In interactive mode the tutorial stays on, since the user is there to see it.
    if (! commandLine->interactive)
        skipTutorial (home / "OQ");

    // The file name is built from the same environment name that the API configuration carries:
    // "demo" gives OQ/.demo.session.
    const auto sessionFile = home / "OQ" / ("." + std::string (environment) + ".session");
    int result = EXIT_FAILURE;

    {
        // The inner block makes the plug-in, the library and the services go, in that order,
        // before the settings folder is removed. The services' destructor waits for the child to
        // end, so the child no longer uses the folder by then.
        std::printf ("starting the fake web services, signed in as demo-user in a private settings folder\n");
        oqdemo::FakeServicesProcess services (commandLine->fakeServicesPath,
                                              { "--exit-on-eof", "--report-descriptions", "--client-id", clientId, "--user",
                                                "demo-user", "--session-file", sessionFile.string() });

        if (! services.isServing())
        {
            std::fprintf (stderr, "the fake services did not start (%s)\n", commandLine->fakeServicesPath.c_str());
            return EXIT_FAILURE;
        }

        std::printf ("  fake services at %s\n", services.getBaseUrl().c_str());

        std::printf ("loading %s\n", commandLine->libraryPath.c_str());
        // Declared after the services and therefore destroyed before them, so the services still
        // answer while the library is in use.
        const oqhost::OqLibrary library (commandLine->libraryPath);
        int minimum = 0, maximum = 0;
        library.getOqAbiVersionRange (&minimum, &maximum);
        std::printf ("  liboq ABI versions %d to %d\n", minimum, maximum);

        const auto& url = services.getBaseUrl();
        // One process plays all three services, hence the same address three times. The
        // configuration holds bare pointers into the string owned by the services object, which
        // lives until the end of this block.
        const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), clientId, environment };
        // The highest version the library reports is requested, so this host follows whichever
        // library it is given.
        auto* api = library.createApi (&config, maximum);

        if (api == nullptr)
        {
            std::fprintf (stderr, "CreateApi refused ABI version %d\n", maximum);
            return EXIT_FAILURE;
        }

        // The server receives a bare pointer to this object, so it is declared outside the branch
        // that releases the server and outlives it.
        oqdemo::DemoPlugin plugin;
        std::printf ("making the assistant for the demo synthesiser\n");
        // freeString is passed along because the plug-in's answers are malloc copies made on the
        // host's side, to be given back to the same allocator.
        auto* server = library.createAssistantServer (api, "demo-synth", "", oqdemo::DemoPlugin::parameterSchema(),
                                                      "You are the sound designer of a small subtractive synthesiser.",
                                                      oqdemo::DemoPlugin::defaultSettings(), &oqdemo::DemoPlugin::freeString,
                                                      &plugin);

        // The server asks the services for the user, the models and the history meanwhile.
        oqhost::pumpFor (library.pumpMessages, 1500);
        // Stays false if no server was made, which turns the exit code into a failure even when
        // the shutdown succeeds.
        bool demoRan = false;

        if (server != nullptr)
        {
            std::printf ("the user turns two knobs, on the host's own thread\n");
            // The knobs are turned away from the thread that pumps messages, as a real host may
            // do, which puts DemoPlugin's mutex and parameterChanged to use across threads.
            std::thread audioThread ([&]
                                     {
                                         plugin.turnKnob (*server, "cutoff", 0.8);
                                         plugin.turnKnob (*server, "drive", 0.3);
                                     });
            // No messages are pumped during this wait, so parameterChanged must return without
            // needing one to be handled here. The pumping that follows gives the library time to
            // react.
            audioThread.join();
            oqhost::pumpFor (library.pumpMessages, 500);

            std::printf ("showing the assistant window\n");
            server->setBounds (windowBounds.x, windowBounds.y, windowBounds.width, windowBounds.height);
            server->setVisible (true);
            // The result is not needed here: the scripted run checks the visibility again, and the
            // interactive loop ends at once if the window is not showing.
            oqhost::pumpUntil (library.pumpMessages, [&] { return server->isVisible(); }, 5000);

            Demo demo { library, *server, services, *commandLine, { library.pumpMessages, windowBounds } };

            if (commandLine->interactive)
            {
                demo.runInteractively();
                demoRan = true;
            }
            else
            {
                // A window that did not appear within the 5 seconds fails the demo before any
                // typing is tried.
                demoRan = server->isVisible() && demo.run();
            }

            std::printf ("releasing the assistant and the API\n");
            // The server was made from the API object, so it is released first. The API object is
            // released below in either case, also when no server was made.
            library.releaseAssistantServer (server);
        }
        else
        {
            std::fprintf (stderr, "CreateAssistantServer returned null\n");
        }

        library.releaseApi (api);
        // Messages still have to be pumped after the release for the GUI layer to finish, and this
        // must happen while the library object, whose pump function is used, still exists.
        const auto shutDown = oqhost::pumpUntilShutDown (library.pumpMessages);
        std::printf (shutDown ? "  released; the library's GUI layer has shut down\n"
                              : "  released, but the GUI layer did not shut down\n");
        // Both parts count: a demo that ran well still fails if the GUI layer stays up after the
        // release.
        result = shutDown && demoRan ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    // With an error_code remove_all reports failures there instead of throwing, so a file that
    // cannot be deleted does not change the demo's result.
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
