// Several plug-in instances, each a process of its own, on one settings folder and one
// sign-in service: they renew short-lived tokens that rotate their refresh token, sign
// out, save their own preference and are killed at random, while this process signs
// users in as a browser sign-in would and reads the shared files throughout.

#include "../demo/ChildProcess.h"
#include "FakeServices.h"
#include "platform/SettingsFolder.h"
#include "signin/Session.h"
#include "signin/SessionFile.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Sizes the instance array and bounds the loops over slots.
    constexpr int instanceCount = 4;
    constexpr auto stirDuration = std::chrono::seconds (16);
    // Waited wherever the instances must have looked at the session file again, so it has to
    // outlast one of their poll periods.
    constexpr auto pollPeriodAndMargin = std::chrono::milliseconds (3600);
    const std::vector<std::string> userNames { "ann", "bob", "cat" };

    // A given seed repeats the random choices, but not the timing of the processes. Text without a
    // leading number counts as seed 0.
    unsigned soakSeed()
    {
        if (const char* given = std::getenv ("OQ_SOAK_SEED"))
            return (unsigned) std::strtoul (given, nullptr, 10);

        return std::random_device()();
    }

    juce::File sessionFile() { return oq::getSettingsFolder().getChildFile (".soak.session"); }
    juce::File settingsFile() { return oq::getSettingsFolder().getChildFile (".properties"); }

    /** One instance's process, with a pipe each way. */
    struct InstanceProcess
    {
        // When a pipe cannot be made, process stays null, which start() checks for.
        InstanceProcess (const std::string& signInUrl, int slot, unsigned seed)
        {
            int toChild[2], fromChild[2];

            // Close-on-exec keeps these ends out of instances started later. An inherited write
            // end would hold a pipe open after its own instance had died.
            if (::pipe2 (toChild, O_CLOEXEC) != 0 || ::pipe2 (fromChild, O_CLOEXEC) != 0)
                return;

            // The child reads commands on its standard input and reports on its standard output.
            // This process then closes its copies of the child's ends, so that the output pipe
            // ends when the child does.
            process = std::make_unique<oqtest::ChildProcess> (
                std::vector<std::string> { OQ_INSTANCE_HOST_PATH, signInUrl, std::to_string (slot), std::to_string (seed) },
                std::vector<std::string> {},
                std::vector<std::pair<int, int>> { { toChild[0], STDIN_FILENO }, { fromChild[1], STDOUT_FILENO } });

            ::close (toChild[0]);
            ::close (fromChild[1]);
            input = toChild[1];
            output = fromChild[0];
        }

        ~InstanceProcess()
        {
            ::close (input);
            ::close (output);
        }

        void send (const std::string& command)
        {
            // The newline ends the command; a line not written whole fails the test.
            const auto line = command + "\n";
            EXPECT_EQ (::write (input, line.data(), line.size()), (ssize_t) line.size());
        }

        /** Complete lines read since the last call; false once the pipe ended. */
        bool readLines (std::vector<std::string>& lines)
        {
            char buffer[4096];
            // Blocks while the pipe is empty and open, so listen() calls this only after poll has
            // reported something.
            const auto got = ::read (output, buffer, sizeof (buffer));

            if (got <= 0)
                return false;

            // A read can stop in mid-line: "renewed ab" followed by "c\nsaved 3\n" yields "renewed
            // abc" and then "saved 3". Until its newline arrives, the unfinished part waits in
            // pending.
            pending.append (buffer, (std::size_t) got);

            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                lines.push_back (pending.substr (0, end));
                pending.erase (0, end + 1);
            }

            return true;
        }

        std::unique_ptr<oqtest::ChildProcess> process;
        int input = -1, output = -1;
        std::string pending;
    };

    class ManyInstances : public testing::Test
    {
    protected:
        void SetUp() override
        {
            std::cout << "seed " << seed << " (replay with OQ_SOAK_SEED=" << seed << ")" << std::endl;
            services.tokens().setExpiresIn (123); // renewed from 3 s after issue
            // With rotation, an instance that has missed another's renewal holds a stale refresh
            // token, which is the conflict this test is after.
            services.tokens().setRotateRefreshTokens (true);
            ASSERT_TRUE (services.start());
            sessionFile().deleteFile();
            settingsFile().deleteFile();
        }

        // Also used to refill a slot after a kill; the assignment destroys the old InstanceProcess
        // and closes its pipes. The instance's seed is drawn from random, so the printed seed
        // determines it too.
        void start (int slot)
        {
            instances[slot] = std::make_unique<InstanceProcess> (services.baseUrl(), slot, random());
            ASSERT_TRUE (instances[slot]->process != nullptr && instances[slot]->process->hasStarted());
            ++processesStarted;
        }

        void kill (int slot)
        {
            instances[slot]->process->signal (SIGKILL);
            // Death by SIGKILL is expected as 128 + 9 = 137; another value means that the instance
            // had already ended by itself.
            EXPECT_EQ (instances[slot]->process->waitForExit(), 128 + SIGKILL);
            ++kills;
            // The new process takes the same slot number and so goes on with the same preference.
            start (slot);
        }

        /** Tokens for a user, saved as a completed browser sign-in saves them. */
        std::string signIn()
        {
            // Both bounds are inclusive, so three names give an index from 0 to 2.
            const auto& user = userNames[std::uniform_int_distribution<std::size_t> (0, userNames.size() - 1) (random)];
            juce::String whyNot;
            // The service's answer goes through the same parser that checkFiles uses; when it
            // fails, nothing is written.
            const auto session = oq::Session::parse (services.issueTokens (user).toJson().dump(), whyNot);
            EXPECT_TRUE (session != nullptr && oq::writeSessionFile (sessionFile(), *session)) << whyNot;
            ++signIns;
            return user;
        }

        /** The session file must parse at every read; the settings file must be a whole properties file. */
        void checkFiles()
        {
            juce::String whyNot;

            // A missing file is no fault, since a sign-out may have removed it.
            if (sessionFile().existsAsFile())
            {
                const auto text = oq::readSessionFileText (sessionFile(), whyNot);

                // Faults are collected, not asserted, so that the run goes on and the test reports
                // them together at its end.
                if (! text.has_value() || oq::Session::parse (*text, whyNot) == nullptr)
                    faults.push_back ("the session file did not parse (" + whyNot.toStdString() + ")");

                ++sessionReads;
            }

            // The parse gives null for a half-written file as well as for one with another root
            // tag.
            if (settingsFile().existsAsFile() && juce::parseXMLIfTagMatches (settingsFile(), "PROPERTIES") == nullptr)
                faults.push_back ("the settings file was not a whole properties file");
        }

        /** Reads what the instances said for about `duration`, checking the files at every turn. */
        void listen (Clock::duration duration, const std::function<void()>& eachTurn = {})
        {
            // The time is checked only between turns, so a turn that kills and restarts an
            // instance can overrun it.
            const auto end = Clock::now() + duration;

            while (Clock::now() < end)
            {
                // Built anew each turn, because eachTurn may have replaced an instance and with it
                // the pipe to watch.
                std::vector<pollfd> outputs;

                for (auto& instance : instances)
                    outputs.push_back ({ instance->output, POLLIN, 0 });

                ::poll (outputs.data(), outputs.size(), 10);

                for (int slot = 0; slot < instanceCount; ++slot)
                    if (outputs[(std::size_t) slot].revents != 0)
                    {
                        std::vector<std::string> lines;
                        // Any event leads here, also the end of a pipe; the read then adds no
                        // lines and the result needs no handling.
                        instances[slot]->readLines (lines);

                        for (const auto& line : lines)
                            hear (slot, line);
                    }

                checkFiles();

                // Runs after the reading, so a kill in here cannot swap a pipe while this turn's
                // poll results are still in use.
                if (eachTurn)
                    eachTurn();
            }
        }

        void hear (int slot, const std::string& line)
        {
            // "renewed abc" splits into "renewed" and "abc"; a single word such as "signedout"
            // leaves the rest empty.
            const auto space = line.find (' ');
            const auto word = line.substr (0, space);
            const auto rest = space == std::string::npos ? std::string() : line.substr (space + 1);

            if (word == "bearer" || word == "renewed")
            {
                ++bearers;
                lastToken[slot] = rest;

                // The service is asked about the token itself, so a torn or mixed-up one shows
                // even when the session file parses.
                if (! services.tokens().userForAccessToken (rest).has_value())
                    faults.push_back ("instance " + std::to_string (slot) + " sent a token the service does not know: " + rest);
            }
            else if (word == "refused")
                ++refusals[rest];
            else if (word == "saved")
                savedCount[slot] = std::stoi (rest);
            else if (word == "signedout")
                ++signOuts;

            // Only these two words settle a "renew" command; checkEveryInstanceRenews waits for
            // the entry made here.
            if (word == "renewed" || word == "refused")
                answered[slot] = line;
        }

        /** Each instance in turn renews with the refresh token it holds: a stale one is refused. */
        void checkEveryInstanceRenews()
        {
            for (int slot = 0; slot < instanceCount; ++slot)
            {
                // Erased before the command goes out, so that an answer from the stirring phase
                // cannot pass for this one.
                answered.erase (slot);
                instances[slot]->send ("renew");
                const auto deadline = Clock::now() + std::chrono::seconds (20);
                listen (std::chrono::milliseconds (0));

                while (answered.count (slot) == 0 && Clock::now() < deadline)
                    listen (std::chrono::milliseconds (20));

                juce::String whyNot;
                const auto text = oq::readSessionFileText (sessionFile(), whyNot);
                const auto onDisk = text.has_value() ? oq::Session::parse (*text, whyNot) : nullptr;
                // Compared with the user in the file, this catches an instance that still works
                // for "ann" after "bob" has signed in.
                const auto owner = services.tokens().userForAccessToken (lastToken[slot]);

                // Without an answer in 20 s the lookup gives an empty string, which lacks the
                // prefix and so counts as a fault too.
                if (answered[slot].rfind ("renewed ", 0) != 0)
                    faults.push_back ("instance " + std::to_string (slot) + " could not renew: " + answered[slot]);
                else if (onDisk == nullptr || ! owner.has_value() || *owner != onDisk->username.toStdString())
                    faults.push_back ("instance " + std::to_string (slot) + " ended on a token of "
                                      + owner.value_or ("nobody") + " while the session file is "
                                      + (onDisk != nullptr ? onDisk->username.toStdString() : "absent"));

                // The others see the rotated refresh token at their next poll.
                listen (pollPeriodAndMargin);
            }
        }

        void checkEveryPreferenceKept()
        {
            juce::PropertiesFile::Options options;
            juce::PropertiesFile file (settingsFile(), options);

            // Each slot must have saved at least once: a missing preference reads as -1, while a
            // count never heard of is 0.
            for (int slot = 0; slot < instanceCount; ++slot)
                EXPECT_EQ (file.getIntValue ("instance-" + juce::String (slot), -1), savedCount[slot]) << "instance " << slot;
        }

        // Must stay above random, which is initialised from it in declaration order.
        unsigned seed = soakSeed();
        std::mt19937 random { seed };
        // Declared before the instances and so destroyed after them; the service outlives its
        // clients.
        oqfake::FakeServices services;
        std::unique_ptr<InstanceProcess> instances[instanceCount];
        std::vector<std::string> faults;
        std::map<int, std::string> lastToken, answered;
        std::map<int, int> savedCount;
        std::map<std::string, int> refusals;
        int processesStarted = 0, kills = 0, signIns = 0, signOuts = 0, bearers = 0, sessionReads = 0;
    };
} // namespace

TEST_F (ManyInstances, KeepTheirSessionAndSettingsThroughRenewalsSignInsSignOutsAndKills)
{
    // A session exists before the first instance starts, so all of them begin with one to share.
    signIn();

    for (int slot = 0; slot < instanceCount; ++slot)
        start (slot);

    auto nextKill = Clock::now() + std::chrono::milliseconds (1500);
    auto nextSignIn = Clock::now() + std::chrono::milliseconds (2500);

    // The callback runs on this thread between reads, so kills and sign-ins need no locking
    // against the bookkeeping.
    listen (stirDuration, [&]
    {
        const auto now = Clock::now();

        if (now >= nextKill)
        {
            kill (std::uniform_int_distribution<int> (0, instanceCount - 1) (random));
            // Counted from the start of this turn, so a late turn shifts the later kills instead
            // of bunching them up.
            nextKill = now + std::chrono::milliseconds (std::uniform_int_distribution<int> (500, 2500) (random));
        }

        if (now >= nextSignIn)
        {
            signIn();
            nextSignIn = now + std::chrono::milliseconds (std::uniform_int_distribution<int> (1000, 3000) (random));
        }
    });

    for (auto& instance : instances)
        instance->send ("calm");

    // The last thing to happen may have been a sign-out, and without a session there is no refresh
    // token to renew with.
    if (! sessionFile().existsAsFile())
        signIn();

    // Gives the instances time to pick up a session written just above.
    listen (pollPeriodAndMargin);
    checkEveryInstanceRenews();

    for (auto& instance : instances)
    {
        instance->send ("quit");
        // Waiting for a clean exit here means that no instance can still be writing the settings
        // when they are compared below.
        EXPECT_EQ (instance->process->waitForExit(), 0);
    }

    checkEveryPreferenceKept();

    std::cout << instanceCount << " instances, " << processesStarted << " processes, " << kills << " killed, "
              << services.requestCount (oqfake::Route::post ("oauth2/token")) << " renewals, " << signIns << " sign-ins, "
              << signOuts << " sign-outs, " << bearers << " bearer tokens checked, " << sessionReads << " session file reads"
              << std::endl;

    for (const auto& [reason, count] : refusals)
        std::cout << count << " refused: " << reason << std::endl;

    // Reported after the summary, so the counts are printed even for a failing run.
    for (const auto& fault : faults)
        ADD_FAILURE() << fault;
}
