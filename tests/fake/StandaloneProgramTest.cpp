#include "HttpTestClient.h"

#include <gtest/gtest.h>

#include <poll.h>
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
    /** oq-fake-services run as a child process with its stdout on a pipe. */
    class FakeServicesProcess
    {
    public:
        explicit FakeServicesProcess (std::vector<std::string> arguments)
        {
            int output[2];

            if (::pipe (output) != 0)
                return;

            pid = ::fork();

            if (pid == 0)
            {
                ::dup2 (output[1], STDOUT_FILENO);
                ::close (output[0]);
                ::close (output[1]);

                std::vector<char*> argv { const_cast<char*> (OQ_FAKE_SERVICES_PATH) };

                for (auto& argument : arguments)
                    argv.push_back (argument.data());

                argv.push_back (nullptr);
                ::execv (OQ_FAKE_SERVICES_PATH, argv.data());
                ::_exit (127);
            }

            ::close (output[1]);
            readEnd = output[0];
        }

        ~FakeServicesProcess()
        {
            if (pid > 0 && ! exited)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }

            if (readEnd >= 0)
                ::close (readEnd);
        }

        /** The first line the program printed, read with a deadline. */
        std::string readLine (std::chrono::milliseconds timeout)
        {
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            std::string line;

            while (line.find ('\n') == std::string::npos)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
                pollfd readable { readEnd, POLLIN, 0 };

                if (left <= 0 || ::poll (&readable, 1, static_cast<int> (left)) <= 0)
                    break;

                char c;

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

                if (::waitpid (pid, &status, WNOHANG) == pid)
                {
                    exited = true;
                    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                }

                pollfd none { -1, 0, 0 };
                ::poll (&none, 1, 10);
            }

            return -1;
        }

    private:
        pid_t pid = -1;
        int readEnd = -1;
        bool exited = false;
    };

    std::string baseUrlFrom (const std::string& line)
    {
        std::smatch match;
        return std::regex_match (line, match, std::regex ("listening (http://127\\.0\\.0\\.1:[0-9]+)\n")) ? match[1].str() : std::string();
    }
} // namespace

TEST (StandaloneProgram, AnnouncesItsAddressServesCannedDataAndStopsOnSignal)
{
    for (int signal : { SIGTERM, SIGINT })
    {
        FakeServicesProcess process ({ "--port", "0" });
        const auto base = baseUrlFrom (process.readLine (10s));
        ASSERT_FALSE (base.empty());

        const auto models = perform (HttpCall::get (base + "/models?productId=demo"));
        EXPECT_EQ (models.status, 200);
        EXPECT_FALSE (models.json()["models"].elements().empty());

        const auto conversations = perform (HttpCall::get (base + "/products/demo/conversations?digest=d&count=20"));
        EXPECT_FALSE (conversations.json()["conversations"].elements().empty());

        EXPECT_EQ (process.stop (signal, 5s), 0) << "signal " << signal;
    }
}

TEST (StandaloneProgram, RequireBearerAcceptsOnlyTheWrittenSession)
{
    const auto sessionFile = ::testing::TempDir() + "oq-fake-session.json";
    FakeServicesProcess process ({ "--require-bearer", "--session-file", sessionFile, "--user", "demo-user" });
    const auto base = baseUrlFrom (process.readLine (10s));
    ASSERT_FALSE (base.empty());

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

TEST (StandaloneProgram, UnknownOptionPrintsUsageAndFails)
{
    FakeServicesProcess process ({ "--bogus" });
    EXPECT_EQ (process.waitForExit (5s), 2);
}
