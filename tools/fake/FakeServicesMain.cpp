// oq-fake-services: the fake web services as a standalone program, for the demo host.

#include "FakeServices.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace
{
    const char* const usage =
        "usage: oq-fake-services [--port N] [--base-path /PATH] [--require-bearer] [--no-past-conversations]\n"
        "                        [--session-file FILE] [--user NAME]\n"
        "  --port N                 port on 127.0.0.1 (0, the default: any free port)\n"
        "  --base-path /PATH        serve every route below PATH\n"
        "  --require-bearer         service requests need a bearer token issued by this fake\n"
        "  --no-past-conversations  start every conversation list empty\n"
        "  --session-file FILE      write a signed-in session (tokens for the user) to FILE\n"
        "  --user NAME              the user of the login page and of --session-file (default fake-user)\n"
        "Prints \"listening http://127.0.0.1:<port>\" and serves until SIGINT or SIGTERM.\n";

    struct CommandLine
    {
        oqfake::FakeServicesOptions options;
        std::string sessionFile;
        std::string userName = oqfake::canned::userName;
    };

    bool parseCommandLine (int argc, char** argv, CommandLine& commandLine)
    {
        commandLine.options.pastConversations = true;

        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            const bool hasValue = i + 1 < argc;

            if (argument == "--port" && hasValue)
            {
                char* end = nullptr;
                const long port = std::strtol (argv[++i], &end, 10);

                if (*end != '\0' || port < 0 || port > 65535)
                    return false;

                commandLine.options.port = static_cast<int> (port);
            }
            else if (argument == "--base-path" && hasValue)
                commandLine.options.basePath = argv[++i];
            else if (argument == "--session-file" && hasValue)
                commandLine.sessionFile = argv[++i];
            else if (argument == "--user" && hasValue)
                commandLine.userName = argv[++i];
            else if (argument == "--require-bearer")
                commandLine.options.requireBearer = true;
            else if (argument == "--no-past-conversations")
                commandLine.options.pastConversations = false;
            else
                return false;
        }

        return true;
    }
} // namespace

int main (int argc, char** argv)
{
    CommandLine commandLine;

    if (! parseCommandLine (argc, argv, commandLine))
    {
        std::cerr << usage;
        return 2;
    }

    // Blocked before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    oqfake::FakeServices services (commandLine.options);
    services.signIn().setLoginUser (commandLine.userName);

    if (! services.start())
    {
        std::cerr << "oq-fake-services: cannot listen on 127.0.0.1:" << commandLine.options.port << "\n";
        return 1;
    }

    if (! commandLine.sessionFile.empty())
    {
        std::ofstream file (commandLine.sessionFile, std::ios::binary | std::ios::trunc);
        file << services.issueTokens (commandLine.userName).toJson().dump() << "\n";

        if (! file)
        {
            std::cerr << "oq-fake-services: cannot write " << commandLine.sessionFile << "\n";
            return 1;
        }
    }

    std::cout << "listening " << services.baseUrl() << std::endl;

    int received = 0;
    sigwait (&stopSignals, &received);
    return 0;
}
