// oq-fake-services: the fake web services as a standalone program, for the demo host.

#include "FakeServices.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace
{
    // Printed to standard error for any command line that parseCommandLine rejects. An option
    // added there needs its line here too.
    const char* const usage =
        "usage: oq-fake-services [--port N] [--base-path /PATH] [--require-bearer] [--no-past-conversations]\n"
        "                        [--session-file FILE] [--user NAME] [--client-id ID] [--login-page form|redirect]\n"
        "                        [--expires-in SECONDS] [--rotate-refresh-tokens] [--exit-on-eof]\n"
        "                        [--report-descriptions]\n"
        "  --port N                 port on 127.0.0.1 (0, the default: any free port)\n"
        "  --base-path /PATH        serve every route below PATH\n"
        "  --require-bearer         service requests need a bearer token issued by this fake\n"
        "  --no-past-conversations  start every conversation list empty\n"
        "  --session-file FILE      write a signed-in session (tokens for the user) to FILE, mode 0600\n"
        "  --user NAME              the user of the login page and of --session-file (default fake-user)\n"
        "  --client-id ID           the login page and the token endpoint accept only this client\n"
        "  --login-page KIND        form (the default): a page that submits itself; redirect: at once\n"
        "  --expires-in SECONDS     lifetime of the tokens it issues (default 3600)\n"
        "  --rotate-refresh-tokens  every renewal answers with a new refresh token\n"
        "  --exit-on-eof            also stop when standard input reaches its end\n"
        "  --report-descriptions    print \"described <round as one line of JSON>\" for every description\n"
        "                           it writes\n"
        "Prints one line \"listening port=<port> assistant=<url> account=<url> signin=<url>\" on\n"
        "standard output once it serves, then serves until SIGINT, SIGTERM or SIGHUP. The account\n"
        "web page is <account url>/account.\n";

    // Holds the settings until the services exist. The initial values are the defaults that the
    // usage text promises, except for past conversations, which parseCommandLine switches on.
    struct CommandLine
    {
        oqfake::FakeServicesOptions options;
        // Empty means that no session is written and no tokens are issued at startup.
        std::string sessionFile;
        std::string userName = oqfake::canned::userName;
        std::string clientId;
        oqfake::LoginPage loginPage = oqfake::LoginPage::form;
        int expiresIn = 3600;
        bool rotateRefreshTokens = false;
        bool exitOnEndOfInput = false;
        bool reportDescriptions = false;
    };

    // Accepts the text only if it is a decimal number to its last character: "80" passes, while
    // "80x" and "" fail. A value too large for long is clamped by strtol to the largest long,
    // which the callers' maximum then rejects. The output is written even when the result is
    // false, so use it only after true.
    bool parseNumber (const char* text, long minimum, long maximum, long& number)
    {
        char* end = nullptr;
        number = std::strtol (text, &end, 10);
        return end != text && *end == '\0' && number >= minimum && number <= maximum;
    }

    // Returns false at the first unknown option, missing value or bad value; main then prints the
    // usage and exits. When an option is repeated, the last value wins.
    bool parseCommandLine (int argc, char** argv, CommandLine& commandLine)
    {
        // The program starts with the canned conversations, unlike the options struct, whose
        // default is off. This must precede the loop so that --no-past-conversations can undo it.
        commandLine.options.pastConversations = true;

        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            // An option that needs a value but comes last matches none of the branches guarded by
            // this and ends in the final else. With "--port" alone, argc is 2 and i is 1, so the
            // program shows its usage.
            const bool hasValue = i + 1 < argc;

            long number = 0;

            if (argument == "--port" && hasValue)
            {
                // The increment consumes the value, so the loop does not read it as an option. In
                // "--port 8080 --require-bearer", i moves from 1 to 2 here and the loop goes on at
                // 3.
                if (! parseNumber (argv[++i], 0, 65535, number))
                    return false;

                // The range check has already limited the number to 65535, so the narrowing loses
                // nothing.
                commandLine.options.port = static_cast<int> (number);
            }
            else if (argument == "--expires-in" && hasValue)
            {
                if (! parseNumber (argv[++i], 0, 1000000000, number))
                    return false;

                commandLine.expiresIn = static_cast<int> (number);
            }
            else if (argument == "--login-page" && hasValue)
            {
                const std::string kind = argv[++i];

                // Checked before the conversion below, which would otherwise turn any other word
                // into redirect.
                if (kind != "form" && kind != "redirect")
                    return false;

                commandLine.loginPage = kind == "form" ? oqfake::LoginPage::form : oqfake::LoginPage::redirect;
            }
            else if (argument == "--client-id" && hasValue)
                commandLine.clientId = argv[++i];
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
            else if (argument == "--rotate-refresh-tokens")
                commandLine.rotateRefreshTokens = true;
            else if (argument == "--exit-on-eof")
                commandLine.exitOnEndOfInput = true;
            else if (argument == "--report-descriptions")
                commandLine.reportDescriptions = true;
            else
                return false;
        }

        return true;
    }

    // Replaces the file's previous content and returns true only if the whole text was written and
    // the close succeeded.
    bool writePrivateFile (const std::string& path, const std::string& text)
    {
        const int file = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        if (file < 0)
            return false;

        // A partial write counts as failure, because a cut-off session would not be readable JSON.
        const bool written = ::write (file, text.data(), text.size()) == static_cast<ssize_t> (text.size());
        // The close stands first in the condition so that the descriptor is released even when the
        // write failed.
        return ::close (file) == 0 && written;
    }
    /** Prints the round of a description reply on one line, which is written whole. */
    oqfake::Reply reportDescription (oqfake::Reply reply)
    {
        // Gives no value when the body is not JSON; such a reply passes through without a line
        // being printed.
        const auto body = oqfake::Json::parse (reply.body);

        // Looking up a missing member yields a null value, so a body without a round simply fails
        // the object test. The flush lets a reader on a pipe see the line at once.
        if (reply.status == 200 && body && (*body)["round"].isObject())
            std::cout << "described " + (*body)["round"].dump() + "\n" << std::flush;

        return reply;
    }
} // namespace

// Exits with 2 for a bad command line, 1 when the port or the session file fails, and 0 after a
// stop signal. Leaving by any return after the services are built also stops the server through
// their destructor.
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
    sigaddset (&stopSignals, SIGHUP);
    // Threads inherit the mask of the thread that creates them, so this covers the server's
    // threads and the input watcher. A signal that arrives during startup stays pending until
    // sigwait collects it.
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    // Configured fully before start, so that even the first request meets the chosen user, client
    // and token settings.
    oqfake::FakeServices services (commandLine.options);
    services.signIn().setLoginUser (commandLine.userName);
    services.signIn().setClientId (commandLine.clientId);
    services.signIn().setLoginPage (commandLine.loginPage);
    services.tokens().setExpiresIn (commandLine.expiresIn);
    services.tokens().setRotateRefreshTokens (commandLine.rotateRefreshTokens);

    if (! services.start())
    {
        std::cerr << "oq-fake-services: cannot listen on 127.0.0.1:" << commandLine.options.port << "\n";
        return 1;
    }

    // Tokens are issued only when a file was asked for, and after the lifetime has been set. The
    // file is complete before the listening line appears, so a parent that waits for that line can
    // read it.
    if (! commandLine.sessionFile.empty()
        && ! writePrivateFile (commandLine.sessionFile, services.issueTokens (commandLine.userName).toJson().dump() + "\n"))
    {
        std::cerr << "oq-fake-services: cannot write " << commandLine.sessionFile << "\n";
        return 1;
    }

    // Installed before the listening line, so a client that waits for it gets every description
    // reported. The reply itself reaches the client unchanged.
    if (commandLine.reportDescriptions)
        services.scriptServiceReply (oqfake::Route::patch ("rounds/*"), &reportDescription, oqfake::Times::always());

    const auto base = services.baseUrl();
    // One server plays all three roles, hence the same URL three times. Ending with endl flushes
    // the line, which a parent reading through a pipe waits for.
    std::cout << "listening port=" << services.port() << " assistant=" << base << " account=" << base << " signin=" << base << std::endl;

    // The thread is detached because it may still be blocked in read when a signal ends the
    // program, and a join would then hang. It captures nothing, so it cannot outlive data it uses.
    if (commandLine.exitOnEndOfInput)
    {
        // Ends the wait below like a signal, when the parent closes its end of the pipe.
        std::thread ([]
                     {
                         char discarded[256];

                         // Input is thrown away; only its end matters. Read returns 0 at the end
                         // and -1 on an error, and both leave the loop.
                         while (::read (STDIN_FILENO, discarded, sizeof (discarded)) > 0)
                         {
                         }

                         ::kill (::getpid(), SIGTERM);
                     })
            .detach();
    }

    int received = 0;
    // Blocks the main thread while the server's threads do the work. Which signal came makes no
    // difference to the exit status.
    sigwait (&stopSignals, &received);
    return 0;
}
