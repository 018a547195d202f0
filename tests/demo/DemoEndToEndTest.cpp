// The demo as a user runs it: oq-demo-host on an X display of its own types its prompts
// into the assistant window. The settings it prints as applied must be the fake
// assistant's canned answers, and its pictures of the window must be there.

#include "ChildProcess.h"

#include "AssistantWriter.h"
#include "CannedData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace
{
    // One parameter's values on a change line: "cutoff: 0.8 -> 0.4" gives before 0.8 and after
    // 0.4.
    struct Change
    {
        double before = 0.0, after = 0.0;
    };

    /** What the demo printed for one prompt: the settings changes of each applySettings and the description. */
    struct PromptRound
    {
        std::string prompt;
        std::vector<std::map<std::string, Change>> appliedSettings;
        std::string description; // its lines joined by single spaces
    };

    // exitStatus stays -1 when the pipe cannot be made; otherwise runDemo fills it and output, and
    // parse derives the rest from output.
    struct DemoRun
    {
        int exitStatus = -1;
        std::string output;
        // A knob turned more than once keeps its last value.
        std::map<std::string, double> knobTurns;
        std::vector<PromptRound> rounds;
        std::vector<std::string> pictures;
    };

    /** Reads the demo's output line by line. */
    void parse (DemoRun& run)
    {
        // Each pattern must match a whole line, so the leading blanks count: two for an event, six
        // for the details below it.
        const std::regex knob ("  host: the user turns (\\w+) to (\\S+)");
        const std::regex prompt ("  you: (.*)");
        const std::regex apply ("  library -> host: applySettings.*");
        const std::regex change ("      (\\w+): (\\S+) -> (\\S+)");
        // Matches change lines as well, so it is tried only inside a description.
        const std::regex descriptionLine ("      (.*)");
        const std::regex picture ("  picture of [^:]*: (.*)");
        std::istringstream lines (run.output);
        std::string line;
        bool inDescription = false;

        while (std::getline (lines, line))
        {
            std::smatch match;
            // Fetched again for each line, because adding a round can move the earlier ones in
            // memory.
            auto* round = run.rounds.empty() ? nullptr : &run.rounds.back();

            if (inDescription && std::regex_match (line, match, descriptionLine))
            {
                round->description += (round->description.empty() ? "" : " ") + match[1].str();
                continue;
            }

            // A description runs from the line after "  O.Q.:" to the first line without six
            // leading blanks. That line ends it and is then matched below like any other.
            inDescription = line == "  O.Q.:" && round != nullptr;

            // Change lines go to the latest applySettings of the latest round and are dropped when
            // there is none. An applySettings without changes leaves an empty map, which changesOf
            // skips.
            if (std::regex_match (line, match, knob))
                run.knobTurns[match[1]] = std::stod (match[2]);
            else if (std::regex_match (line, match, prompt))
                run.rounds.push_back ({ match[1], {}, {} });
            else if (round != nullptr && std::regex_match (line, apply))
                round->appliedSettings.emplace_back();
            else if (round != nullptr && ! round->appliedSettings.empty() && std::regex_match (line, match, change))
                round->appliedSettings.back()[match[1]] = { std::stod (match[2]), std::stod (match[3]) };
            else if (std::regex_match (line, match, picture))
                run.pictures.push_back (match[1]);
        }
    }

    // Runs the demo host with the given arguments, followed by the library and the fake services,
    // and returns its parsed output.
    DemoRun runDemo (std::vector<std::string> arguments)
    {
        DemoRun run;
        int output[2];

        // O_CLOEXEC keeps the pipe's original descriptors out of the child, which gets just the
        // copies made for its stdout and stderr.
        if (::pipe2 (output, O_CLOEXEC) != 0)
            return run;

        arguments.insert (arguments.begin(), OQ_DEMO_HOST_PATH);
        arguments.insert (arguments.end(), { OQ_LIBRARY_PATH, OQ_FAKE_SERVICES_PATH });
        // Both outputs share one pipe, so errors appear among the steps they belong to. The
        // parent's writing end is closed right afterwards, because the read would not see the end
        // while it stayed open.
        oqtest::ChildProcess demo (arguments, {}, { { output[1], STDOUT_FILENO }, { output[1], STDERR_FILENO } });
        ::close (output[1]);
        // Read before waiting for the exit: a child that filled the pipe with nobody reading would
        // block and not end. The limit is 240 seconds.
        run.output = oqtest::readUntilEnd (output[0], 240000);
        ::close (output[0]);
        run.exitStatus = demo.waitForExit();
        parse (run);
        return run;
    }

    /** The one applySettings of a round that changed anything. */
    std::map<std::string, Change> changesOf (const PromptRound& round)
    {
        std::vector<std::map<std::string, Change>> changing;

        for (const auto& applied : round.appliedSettings)
            if (! applied.empty())
                changing.push_back (applied);

        // EXPECT, as ASSERT cannot be used in a function that returns a value. The caller gets an
        // empty map when nothing changed, and the first of several otherwise.
        EXPECT_EQ (changing.size(), 1u) << "prompt: " << round.prompt;
        return changing.empty() ? std::map<std::string, Change>() : changing.front();
    }

    /** What the fake's "a bit less" makes of the changes of the round before it. */
    oqfake::ProposedSettings aBitLessAfter (const std::map<std::string, Change>& previous)
    {
        auto before = oqfake::Json::object(), after = oqfake::Json::object();

        // Built from the printed changes alone, so the expectation holds for whatever the first
        // prompt altered.
        for (const auto& [name, change] : previous)
        {
            before.set (name, change.before);
            after.set (name, change.after);
        }

        const auto answers = oqfake::canned::answers();
        const auto* answer = oqfake::findCannedAnswer (answers, oqfake::canned::aBitLessPrompt);
        return oqfake::applyCannedAnswer (*answer, after, before, after);
    }

    // Compares the second round with what the fake's own rule makes of the first, so it serves any
    // first prompt. A failing ASSERT leaves this function but not the test that called it.
    void expectSecondRoundTakesBackHalf (const DemoRun& run)
    {
        ASSERT_EQ (run.rounds.size(), 2u) << run.output;
        EXPECT_EQ (run.rounds[1].prompt, oqfake::canned::aBitLessPrompt);

        const auto first = changesOf (run.rounds[0]);
        const auto second = changesOf (run.rounds[1]);
        const auto expected = aBitLessAfter (first);
        // Equal sizes, together with each expected name being found below, mean that no other
        // parameter changed.
        EXPECT_EQ (second.size(), expected.changedParameters.size()) << run.output;

        for (const auto& name : expected.changedParameters)
        {
            ASSERT_EQ (second.count (name), 1u) << name << "\n" << run.output;
            // Exact comparison: the second round must start from the very value that the first one
            // printed.
            EXPECT_EQ (second.at (name).before, first.at (name).after) << name;
            EXPECT_EQ (second.at (name).after, expected.settings[name].asNumber()) << name;
        }
    }

    // Drops the asterisks, since the descriptions are compared as plain text: "a **warm** pad"
    // becomes "a warm pad".
    std::string withoutMarks (std::string markdown)
    {
        markdown.erase (std::remove (markdown.begin(), markdown.end(), '*'), markdown.end());
        return markdown;
    }

    /** The width and height in a PNG file's header, or zeros. */
    std::pair<int, int> pngSize (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        // Just enough of the file: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then
        // width and height with 4 bytes each.
        unsigned char header[24] = {};
        file.read (reinterpret_cast<char*> (header), sizeof (header));

        // A missing file or one shorter than 24 bytes puts the stream in a failed state, so it
        // ends here too.
        if (! file || std::string (reinterpret_cast<char*> (header), 8) != "\x89PNG\r\n\x1a\n")
            return { 0, 0 };

        // The most significant byte comes first: 0, 0, 2, 88 is 2 * 256 + 88 = 600.
        const auto bigEndian = [&] (int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
        return { bigEndian (16), bigEndian (20) };
    }

    class DemoEndToEnd : public ::testing::Test
    {
    protected:
        // The process id keeps test processes running at the same time out of each other's folder.
        std::string pictureFolder = ::testing::TempDir() + "oq-demo-pictures-" + std::to_string (::getpid());

        // Runs after a failed ASSERT too, and does nothing when no folder was made.
        void TearDown() override { std::filesystem::remove_all (pictureFolder); }
    };
} // namespace

TEST_F (DemoEndToEnd, TheBuiltInPromptsGetTheCannedAnswersAppliedAndEveryStepIsPictured)
{
    const auto run = runDemo ({ "--screenshots", pictureFolder });
    ASSERT_EQ (run.exitStatus, 0) << run.output;
    ASSERT_EQ (run.rounds.size(), 2u) << run.output;

    const auto& pad = run.rounds[0];
    EXPECT_EQ (pad.prompt, oqfake::canned::padPrompt);
    const auto answer = oqfake::canned::answers()[0];
    // The checks below rest on the first canned answer being the one for this prompt.
    ASSERT_EQ (oqfake::canned::padPrompt, answer.prompt);

    // Every value the canned answer sets, from what the plug-in had: its knob turns included.
    const auto changes = changesOf (pad);
    EXPECT_EQ (changes.size(), answer.settings.members().size()) << run.output;

    for (const auto& [name, value] : answer.settings.members())
    {
        ASSERT_EQ (changes.count (name), 1u) << name << "\n" << run.output;
        EXPECT_EQ (changes.at (name).after, value.asNumber()) << name;
    }

    // Without any turned knob the loop below would pass without checking anything.
    ASSERT_FALSE (run.knobTurns.empty()) << run.output;

    for (const auto& [name, value] : run.knobTurns)
    {
        // A knob that the answer leaves alone has no change line, so there is nothing to compare.
        if (changes.count (name) != 0)
        {
            EXPECT_EQ (changes.at (name).before, value) << "the turned knob " << name << " reached the conversation";
        }
    }

    EXPECT_NE (pad.description.find (withoutMarks (answer.reason)), std::string::npos) << pad.description;
    expectSecondRoundTakesBackHalf (run);
    EXPECT_NE (run.rounds[1].description.find (withoutMarks (oqfake::canned::answers()[1].reason)), std::string::npos)
        << run.rounds[1].description;

    const std::vector<std::string> pictureNames { "1-signed-in-chat.png", "2-answer.png", "3-a-bit-less.png", "4-history.png" };
    // Must hold before the loop, which indexes run.pictures by the expected names.
    ASSERT_EQ (run.pictures.size(), pictureNames.size()) << run.output;

    for (std::size_t i = 0; i < pictureNames.size(); ++i)
    {
        EXPECT_EQ (run.pictures[i], pictureFolder + "/" + pictureNames[i]);
        EXPECT_EQ (pngSize (run.pictures[i]), std::make_pair (600, 800)) << run.pictures[i];
    }
}

TEST_F (DemoEndToEnd, TheUsersOwnPromptIsTypedAsWrittenAndAnsweredThenABitLessFollows)
{
    // A shifted letter, punctuation and characters that the keyboard map lacks.
    const std::string prompt = "More resonance, s'il vous pla\xc3\xaet \xe2\x80\x94 thanks!";
    const auto run = runDemo ({ "--prompt", prompt });
    ASSERT_EQ (run.exitStatus, 0) << run.output;
    ASSERT_EQ (run.rounds.size(), 2u) << run.output;
    // The accented letter and the dash are several bytes each in UTF-8, and all must come back
    // unchanged.
    EXPECT_EQ (run.rounds[0].prompt, prompt);

    // The fake assistant moves the parameter that the prompt names first, the way it asks.
    const auto changes = changesOf (run.rounds[0]);
    ASSERT_EQ (changes.count ("resonance"), 1u) << run.output;
    EXPECT_GT (changes.at ("resonance").after, changes.at ("resonance").before);
    // Unlike the canned reasons, the description here has to quote the prompt itself.
    EXPECT_NE (run.rounds[0].description.find (prompt), std::string::npos) << run.rounds[0].description;

    expectSecondRoundTakesBackHalf (run);
    EXPECT_TRUE (run.pictures.empty()) << "no pictures without a folder for them";
}
