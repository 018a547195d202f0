/*
 * Checks the fake services from outside, as a separate program, through its command line, standard
 * streams, signals and exit status. A test starts a FakeServicesProcess, reads the announcement
 * with readLine, and passes that line to baseUrlFrom to learn the address it then sends HTTP calls
 * to. The announcement comes before any request because the port is known only from it. The test
 * ends the program with stop, closeInput or waitForExit and judges the exit status, while the
 * destructor kills a child that is still running after a failed assertion.
 */
#include "HttpTestClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace oqfake;
using namespace oqfake::test;
using namespace std::chrono_literals;

namespace
{
    /** oq-fake-services run as a child process with its stdin and stdout on pipes. */
    class FakeServicesProcess
    {
    public:
        // Arguments exclude the program path, which is put in front of them. When a pipe cannot be
        // made, the object keeps its -1 defaults, so readLine yields an empty line and the test
        // fails on its first check.
        explicit FakeServicesProcess (std::vector<std::string> arguments)
        {
            int input[2], output[2];

            // Close-on-exec keeps the original pipe ends out of the new program. If the child held
            // a copy of the write end of its own stdin, it would not see end of input after
            // closeInput.
            if (::pipe2 (input, O_CLOEXEC) != 0 || ::pipe2 (output, O_CLOEXEC) != 0)
                return;

            pid = ::fork();

            // The copies that dup2 makes do not inherit close-on-exec, so descriptors 0 and 1
            // survive execv while the four originals close.
            if (pid == 0)
            {
                ::dup2 (input[0], STDIN_FILENO);
                ::dup2 (output[1], STDOUT_FILENO);

                // The pointers refer to the strings in `arguments`, which stay alive until execv
                // replaces the process image. The list must end with a null pointer.
                std::vector<char*> argv { const_cast<char*> (OQ_FAKE_SERVICES_PATH) };

                for (auto& argument : arguments)
                    argv.push_back (argument.data());

                argv.push_back (nullptr);
                ::execv (OQ_FAKE_SERVICES_PATH, argv.data());
                ::_exit (127);
            }

            ::close (input[0]);
            ::close (output[1]);
            // With the child's ends closed in the parent, the child holds the last write end of
            // its stdout, so a read here ends when the child exits instead of blocking.
            writeEnd = input[1];
            readEnd = output[0];
        }

        ~FakeServicesProcess()
        {
            // An assertion can leave a test before the program was stopped. SIGKILL cannot be
            // ignored, so the blocking waitpid after it returns and leaves no zombie.
            if (pid > 0 && ! exited)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }

            closeInput();

            if (readEnd >= 0)
                ::close (readEnd);
        }

        void closeInput()
        {
            if (writeEnd >= 0)
                ::close (writeEnd);

            // Resetting to -1 makes a second call harmless, which matters because the destructor
            // calls this again after a test has closed the input.
            writeEnd = -1;
        }

        /** The first line the program printed, read with a deadline. */
        std::string readLine (std::chrono::milliseconds timeout)
        {
            // One deadline covers the whole line, so a program that prints slowly cannot extend
            // the wait with each byte.
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            std::string line;

            while (line.find ('\n') == std::string::npos)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
                pollfd readable { readEnd, POLLIN, 0 };

                // On a timeout the text read so far is returned without its newline. Callers can
                // tell it from a full line, since baseUrlFrom demands the newline.
                if (left <= 0 || ::poll (&readable, 1, static_cast<int> (left)) <= 0)
                    break;

                char c;

                // Reading single bytes leaves all that follows the newline in the pipe, so a later
                // call starts at the next line.
                if (::read (readEnd, &c, 1) != 1)
                    break;

                line += c;
            }

            return line;
        }

        /** Sends `signal`, then waits for the exit status. */
        int stop (int signal, std::chrono::milliseconds timeout)
        {
            ::kill (pid, signal);
            return waitForExit (timeout);
        }

        /** The exit status, or -1 when the program did not exit in time. */
        int waitForExit (std::chrono::milliseconds timeout)
        {
            const auto deadline = std::chrono::steady_clock::now() + timeout;

            while (std::chrono::steady_clock::now() < deadline)
            {
                int status = 0;

                // WNOHANG returns 0 while the child still runs, which lets the loop keep its own
                // deadline.
                if (::waitpid (pid, &status, WNOHANG) == pid)
                {
                    exited = true;
                    // Death by a signal maps to 128 plus its number, as shells do: SIGTERM, 15,
                    // gives 143. A program that handles the signal and exits normally gives its
                    // own status instead.
                    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                }

                // poll ignores a negative descriptor, so this is a plain 10 ms pause between
                // checks.
                pollfd none { -1, 0, 0 };
                ::poll (&none, 1, 10);
            }

            return -1;
        }

    private:
        pid_t pid = -1;
        int writeEnd = -1;
        int readEnd = -1;
        // Set once the child is reaped. From then on the system may give its pid to another
        // process, so the destructor must not signal it.
        bool exited = false;
    };

    /** The base URL that the announcement line gives for all three services, or "". */
    std::string baseUrlFrom (const std::string& line)
    {
        std::smatch match;
        // The back references tie the parts together: \1 requires the URL to carry the announced
        // port, and \2 requires the account and signin URLs to equal the assistant URL.
        const std::regex announcement ("listening port=([0-9]+) assistant=(http://127\\.0\\.0\\.1:\\1) account=\\2 signin=\\2\n");
        return std::regex_match (line, match, announcement) ? match[2].str() : std::string();
    }
} // namespace

TEST (StandaloneProgram, AnnouncesItsAddressServesCannedDataAndStopsOnSignal)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
    {
        FakeServicesProcess process ({ "--port", "0" });
        const auto base = baseUrlFrom (process.readLine (10s));
        ASSERT_FALSE (base.empty());

        const auto models = perform (HttpCall::get (base + "/models?productId=demo"));
        EXPECT_EQ (models.status, 200);
        EXPECT_FALSE (models.json()["models"].elements().empty());

        const auto conversations = perform (HttpCall::get (base + "/products/demo/conversations?digest=d&count=20"));
        EXPECT_FALSE (conversations.json()["conversations"].elements().empty());

        // Status 0 shows that the program caught the signal and shut down in order; an unhandled
        // SIGTERM would give 143 here.
        EXPECT_EQ (process.stop (signal, 5s), 0) << "signal " << signal;
    }
}

TEST (StandaloneProgram, RequireBearerAcceptsOnlyTheWrittenSession)
{
    const auto sessionFile = ::testing::TempDir() + "oq-fake-session.json";
    // A file left by an earlier run would let the checks below pass without this run having
    // written anything.
    std::remove (sessionFile.c_str());
    FakeServicesProcess process ({ "--require-bearer", "--session-file", sessionFile, "--user", "demo-user" });
    const auto base = baseUrlFrom (process.readLine (10s));
    ASSERT_FALSE (base.empty());

    struct stat status {};
    // The file is looked up as soon as the announcement was read, so the program has to write it
    // before it prints that line.
    ASSERT_EQ (::stat (sessionFile.c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u);

    std::ifstream file (sessionFile);
    std::stringstream text;
    text << file.rdbuf();
    const auto session = Json::parse (text.str());
    ASSERT_TRUE (session) << text.str();

    EXPECT_EQ (perform (HttpCall::get (base + "/me")).status, 401);
    const auto me = perform (HttpCall::get (base + "/me").header ("Authorization: Bearer " + (*session)["access_token"].asString()));
    EXPECT_EQ (me.status, 200);
    EXPECT_EQ (me.json()["user"]["id"].asString(), "demo-user");

    EXPECT_EQ (process.stop (SIGTERM, 5s), 0);
}

TEST (StandaloneProgram, ExitsWhenItsInputEndsIfAsked)
{
    FakeServicesProcess process ({ "--exit-on-eof" });
    ASSERT_FALSE (baseUrlFrom (process.readLine (10s)).empty());
    // A return of -1 means that the wait ran out, which is the wanted result here. Without this
    // check, a program that exits at once would also pass the last expectation.
    EXPECT_EQ (process.waitForExit (100ms), -1) << "still serving while the input is open";

    process.closeInput();
    EXPECT_EQ (process.waitForExit (5s), 0);
}

TEST (StandaloneProgram, ReportsEveryDescriptionItWritesIfAsked)
{
    FakeServicesProcess process ({ "--report-descriptions" });
    const auto base = baseUrlFrom (process.readLine (10s));
    ASSERT_FALSE (base.empty());

    const auto created = perform (HttpCall::withBody ("POST", base + "/products/p/conversations",
                                                      R"({"productId": "p", "schemaHash": "h", "systemMessage": "", "prompt": "",)"
                                                      R"( "settings": {"cutoff": 0.5}, "welcomeMessage": ""})"));
    ASSERT_EQ (created.status, 201) << created.body;
    const auto posted = perform (HttpCall::withBody ("POST", base + "/conversations/" + created.json()["conversation"]["id"].asString() + "/rounds",
                                                     R"({"parentRoundId": "", "rounds": [{"role": "assistant", "prompt": "darker",)"
                                                     R"( "settings": null, "description": "*generating settings"}]})"));
    ASSERT_EQ (posted.status, 201) << posted.body;
    const auto roundId = posted.json()["rounds"].elements().back()["id"].asString();

    const auto described = perform (HttpCall::withBody ("PATCH", base + "/rounds/" + roundId, R"({"verbosity": "low"})"));
    ASSERT_EQ (described.status, 200);

    const auto line = process.readLine (10s);
    ASSERT_EQ (line.rfind ("described ", 0), 0u) << line;
    ASSERT_EQ (line.back(), '\n');
    // The prefix "described " has 10 characters and the newline is one more, so the JSON between
    // them is size() - 11 characters long.
    const auto round = Json::parse (line.substr (10, line.size() - 11));
    ASSERT_TRUE (round) << line;
    EXPECT_EQ (*round, described.json()["round"]);

    EXPECT_EQ (process.stop (SIGTERM, 5s), 0);
}

TEST (StandaloneProgram, LoginShowsTheFormForTheConfiguredClient)
{
    FakeServicesProcess process ({ "--client-id", "demo-client", "--user", "demo-user" });
    const auto base = baseUrlFrom (process.readLine (10s));
    ASSERT_FALSE (base.empty());

    // The query ends in an open client_id so that the same text serves the configured client and a
    // different one.
    const std::string query = "response_type=code&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
                              "&scope=email+openid&redirect_uri=http%3A%2F%2Flocalhost%3A49152&client_id=";
    const auto page = perform (HttpCall::get (base + "/login?" + query + "demo-client"));
    EXPECT_EQ (page.status, 200);
    EXPECT_NE (page.body.find ("demo-user"), std::string::npos) << page.body;
    EXPECT_EQ (perform (HttpCall::get (base + "/login?" + query + "other")).status, 400);

    EXPECT_EQ (process.stop (SIGTERM, 5s), 0);
}

TEST (StandaloneProgram, UnknownOptionPrintsUsageAndFails)
{
    FakeServicesProcess process ({ "--bogus" });
    // The value 2 also tells a refused option from a failed execv, which would give 127.
    EXPECT_EQ (process.waitForExit (5s), 2);
}
