// The host boundary through the exported C functions, as a plug-in calls them, with the
// test host's recording client; the test thread is the host's message thread.

#include "assistant/OqAssistantServer.h"
#include "assistant/ServerFixture.h"

#include "HostStrings.h"
#include "RecordingClient.h"
#include "support/Pump.h"
#include "support/WaitFor.h"

#include <liboq.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using oqhost::HostStrings::freeHostString;
using oqtest::json;

namespace
{
    // The settings handed over at creation, and also what a first round is expected to hold when
    // the host's current settings cannot be read.
    constexpr const char* defaults = R"({"gain": 0.5})";

    // Far deeper than any real text, and deep enough to overflow a thread's stack in a
    // recursive parse.
    const std::string deepJson = std::string (100000, '[') + std::string (100000, ']');

    using oqtest::waitFor;

    // Gives each test a new API object and releases whatever servers the test leaves behind. The
    // test's thread creates the API object and so is the message thread: work posted from other
    // threads runs only when the test pumps.
    class AssistantEntryPoints : public testing::Test
    {
    protected:
        AssistantEntryPoints()
        {
            // A settings file left by an earlier test would otherwise influence this one, so it
            // goes before the API object is created.
            oq::SettingsFile::getDefaultFile().deleteFile();
            api = oq::CreateApi (nullptr, 4);
        }

        ~AssistantEntryPoints() override
        {
            // The servers go first, then the API object. The checks on host texts wait until the
            // shutdown has been pumped, since work that runs during the pump may still hold or
            // hand back a text.
            for (auto* s : servers)
                oq::ReleaseAssistantServer (s);

            oq::ReleaseApi (api);
            EXPECT_TRUE (oqtest::pumpUntilGuiShutDown()) << "a server or the API object outlived its release";
            EXPECT_EQ (oqhost::HostStrings::outstanding(), 0) << "a host text was not handed back";
            EXPECT_TRUE (oqhost::HostStrings::errors().empty());
        }

        // Records the server for release by the destructor. The host client must outlive its use
        // by the server, so tests that declare the client locally rely on the release cutting the
        // server off from it.
        oq::AssistantServer* create (oqhost::RecordingClient& host, const char* defaultSettings = defaults)
        {
            auto* made = oq::CreateAssistantServer (api, "p1", "u1", R"({"type": "object"})", "system", defaultSettings, &freeHostString, &host);
            servers.push_back (made);
            return made;
        }

        /** Releases one server now (the fixture then leaves it alone). */
        void release (oq::AssistantServer* s)
        {
            servers.erase (std::remove (servers.begin(), servers.end(), s), servers.end());
            oq::ReleaseAssistantServer (s);
        }

        // The exported handle points to the server object itself. The reference is valid only
        // while that object lives, which after a release on another thread means until the next
        // pump.
        static oq::OqAssistantServer& inside (oq::AssistantServer* s) { return *static_cast<oq::OqAssistantServer*> (s); }

        oq::OqApi* api = nullptr;
        // The servers the destructor still has to release. A test that releases one directly
        // clears the list first, or uses release, which takes the entry out.
        std::vector<oq::AssistantServer*> servers;
    };
} // namespace

TEST_F (AssistantEntryPoints, refuseNullOrReleasedApisAndIgnoreUnknownServers)
{
    oqhost::RecordingClient host;
    EXPECT_EQ (oq::CreateAssistantServer (nullptr, "p", "u", "{}", "", "{}", &freeHostString, &host), nullptr);

    auto* released = oq::CreateApi (nullptr, 4);
    // The fixture's own API object is still alive, so the refusal below is due to this pointer and
    // not to a library that has shut down.
    oq::ReleaseApi (released);
    EXPECT_EQ (oq::CreateAssistantServer (released, "p", "u", "{}", "", "{}", &freeHostString, &host), nullptr);
    EXPECT_TRUE (host.calls().empty());

    oq::ReleaseAssistantServer (nullptr);

    auto* s = create (host);
    release (s);
    // The server has already left the library's care, so this passes an address that no longer
    // belongs to a known server.
    oq::ReleaseAssistantServer (s);
}

TEST_F (AssistantEntryPoints, creationAppliesTheDefaultsBeforeItReturns)
{
    oqhost::RecordingClient host;
    bool returned = false;
    // The flag separates calls made during creation from later ones: it is still false while
    // CreateAssistantServer runs, and becomes true straight after.
    host.onCall ("applySettings", [&] { EXPECT_FALSE (returned) << "applied after CreateAssistantServer returned"; });

    ASSERT_NE (create (host), nullptr);
    returned = true;

    const auto applied = host.callsOf ("applySettings");
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_TRUE (applied[0].isReset);
    EXPECT_EQ (applied[0].thread, std::this_thread::get_id());
    EXPECT_TRUE (oqtest::sameJson (json (applied[0].text), json (defaults)));
    // The host receives the settings written out over several lines, not the one-line text it
    // supplied, which is why the check above compares content rather than characters.
    EXPECT_NE (applied[0].text.find ("\r\n"), std::string::npos);
}

TEST_F (AssistantEntryPoints, nullStringsAndNoClientAtAll)
{
    // Everything except the API object is null, including the function that would free host texts
    // and the client that would receive the calls.
    auto* s = oq::CreateAssistantServer (api, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE (s, nullptr);
    servers.push_back (s);

    s->startNewConversation (nullptr);
    s->parameterChanged (nullptr);
    s->setBounds (0, 0, 10, 10);
    s->setVisible (true);
    EXPECT_TRUE (s->isVisible());

    const auto& server = inside (s);
    EXPECT_TRUE (server.getProductId().isEmpty());
    EXPECT_TRUE (server.getParameterSchema().isVoid());
    EXPECT_FALSE (server.getCurrentConversation()->getPendingRounds().front()->hasSettings());
    // One conversation exists from creation and startNewConversation adds the second, even without
    // a name or a client.
    EXPECT_EQ (server.getConversations().size(), 2u);
}

TEST_F (AssistantEntryPoints, aTooDeepSchemaOrDefaultTextReadsAsNone)
{
    oqhost::RecordingClient host;
    // The deep array sits inside an object, so the outermost level has the expected kind and only
    // the depth can make the text unusable.
    const auto deepObject = "{\"a\": " + deepJson + "}";
    auto* s = oq::CreateAssistantServer (api, "p1", "u1", deepObject.c_str(), "system", deepObject.c_str(), &freeHostString, &host);
    ASSERT_NE (s, nullptr);
    servers.push_back (s);

    EXPECT_TRUE (inside (s).getParameterSchema().isVoid());
    EXPECT_TRUE (inside (s).getDefaultSettings().isVoid());
    // Unusable defaults leave nothing to apply, so creation does not call the host at all here.
    EXPECT_TRUE (host.callsOf ("applySettings").empty());
    EXPECT_FALSE (inside (s).getCurrentConversation()->getPendingRounds().front()->hasSettings());
}

TEST_F (AssistantEntryPoints, everyReturnedTextIsCopiedThenHandedBackOnce)
{
    struct Case
    {
        // Serves as the conversation's name as well as the label in failure messages.
        const char* name;
        std::optional<std::string> hostSettings;
        const char* expectedFirstRound;
    };

    // Missing, malformed and too deep texts fall back to the defaults. The stray byte 80 is not
    // valid UTF-8, but it only turns into the replacement character ef bf bd; the rest of that
    // text is still used.
    const Case cases[] {
        { "null", std::nullopt, defaults },
        { "notJson", std::string ("{"), defaults },
        { "notUtf8", std::string ("{\"name\": \"a\x80\"}"), "{\"name\": \"a\xef\xbf\xbd\"}" },
        { "settings", std::string (R"({"gain": 0.9})"), R"({"gain": 0.9})" },
        { "tooDeep", deepJson, defaults },
    };

    for (const auto& c : cases)
    {
        oqhost::RecordingClient host;
        auto* s = create (host);
        host.setCurrentSettings (c.hostSettings);

        // The test host scribbles over every text as it frees it: the library has copied it.
        s->startNewConversation (c.name);

        // There is no pump between the call and this check, so the text must have been handed back
        // before startNewConversation returned.
        EXPECT_EQ (oqhost::HostStrings::outstanding(), 0) << c.name;
        const auto& current = *inside (s).getCurrentConversation();
        EXPECT_EQ (current.getName(), c.name);
        EXPECT_TRUE (oqtest::sameJson (current.getPendingRounds().front()->getSettings(), json (c.expectedFirstRound))) << c.name;

        // A release on the message thread ends the server, and its conversations, at once.
        release (s);
    }
}

TEST_F (AssistantEntryPoints, aNewConversationFromAHostThreadReadsTheSettingsThereAndCopiesTheName)
{
    oqhost::RecordingClient host;
    auto* s = create (host);
    host.setCurrentSettings (R"({"gain": 0.1})");

    std::thread::id hostThread;
    std::thread ([&]
    {
        hostThread = std::this_thread::get_id();
        char name[] = "from the audio thread";
        s->startNewConversation (name);
        // The message thread is blocked in join, so the request is still waiting when its name is
        // overwritten. The expected name can only come out if the call copied it. The terminating
        // zero is left in place.
        std::memset (name, 'x', sizeof (name) - 1);
    }).join();

    // The host thread only posts the request; the second conversation appears once this thread
    // pumps.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return inside (s).getConversations().size() == 2; }));
    EXPECT_EQ (inside (s).getCurrentConversation()->getName(), "from the audio thread");

    // Then the conversation left behind takes the settings into its pending head.
    const auto reads = host.callsOf ("getCurrentSettings");
    ASSERT_EQ (reads.size(), 2u);
    EXPECT_EQ (reads[0].thread, hostThread);
    EXPECT_EQ (reads[1].thread, std::this_thread::get_id());
    // The single call is the one from creation, which applied the defaults.
    EXPECT_EQ (host.callsOf ("applySettings").size(), 1u) << "nothing is applied for the host's own conversation";
}

TEST_F (AssistantEntryPoints, boundsGivenBeforeTheWindowExistsAreTheLastOnes)
{
    oqhost::RecordingClient host;
    auto* s = create (host);

    // No window exists yet, so the bounds are held back until setVisible creates it, and the
    // second pair replaces the first.
    s->setBounds (1, 2, 300, 400);
    s->setBounds (5, 6, 700, 800);
    s->setVisible (true);

    ASSERT_NE (inside (s).getWindow(), nullptr);
    EXPECT_EQ (inside (s).getWindow()->getBounds(), juce::Rectangle<int> (5, 6, 700, 800));
    EXPECT_TRUE (s->isVisible());
}

TEST_F (AssistantEntryPoints, theHostMayCallBackFromInsideAssistantVisibilityChanged)
{
    oqhost::RecordingClient host;
    auto* s = create (host);
    std::vector<bool> seen;
    size_t conversationsInside = 0;

    host.onCall ("assistantVisibilityChanged", [&]
    {
        seen.push_back (s->isVisible());
        s->startNewConversation ("inside");
        // Each callback overwrites this, so the value left is from hiding: the conversation made
        // at creation, one from showing and one from hiding give 3.
        conversationsInside = inside (s).getConversations().size();
    });

    s->setVisible (true);
    s->setVisible (false);

    EXPECT_EQ (seen, (std::vector<bool> { true, false }));
    EXPECT_EQ (conversationsInside, 3u) << "the conversation starts at once on the message thread";
}

TEST_F (AssistantEntryPoints, theHostMayCallBackFromInsideApplySettings)
{
    oqhost::RecordingClient host;
    auto* s = create (host);

    // Registered after creation, so the defaults applied there do not run it. The nested
    // conversation applies nothing itself, so the callback does not call itself again.
    host.onCall ("applySettings", [&]
    {
        s->startNewConversation ("nested");
        s->setVisible (true);
        s->parameterChanged ("gain"); // the echo of the settings being applied
    });

    // Starting a local conversation applies settings before it returns, so the callback has run by
    // the next line. The nested conversation is started later than this one and therefore ends up
    // as the current one.
    inside (s).startLocalConversation (false, {}, {}, true);

    EXPECT_EQ (inside (s).getCurrentConversation()->getName(), "nested");
    EXPECT_TRUE (s->isVisible());

    EXPECT_FALSE (inside (s).hasPendingParameterNames()) << "the echo counted as the user's change";
    s->parameterChanged ("gain");
    EXPECT_TRUE (inside (s).hasPendingParameterNames()) << "a later notice counts";
}

TEST_F (AssistantEntryPoints, aReleaseFromAHostThreadWaitsForTheRunningApplySettings)
{
    oqhost::RecordingClient host;
    auto* s = create (host);
    // This test releases the server itself, so the destructor must not do it again.
    servers.clear();

    std::atomic<bool> releasing { false }, released { false };
    bool releasedDuringApply = true;
    size_t callsAtRelease = 0;
    std::thread releaser;

    host.onCall ("applySettings", [&]
    {
        // A joinable releaser means the release has already been started; assigning a new thread
        // over it would terminate the process.
        if (releaser.joinable())
            return;

        releaser = std::thread ([&]
        {
            releasing = true;
            oq::ReleaseAssistantServer (s);
            // Counted right after the release returns, to be compared later with the total. The
            // main thread reads it only after join, so it needs no lock.
            callsAtRelease = host.calls().size();
            released = true;
        });

        EXPECT_TRUE (waitFor ([&] { return releasing.load(); }));
        // This wait is meant to run out: the release must stay blocked until this callback
        // returns, so a passing test spends the whole time limit here.
        releasedDuringApply = waitFor ([&] { return released.load(); }, 200);
    });

    inside (s).startLocalConversation (false, {}, {}, true);
    releaser.join();

    EXPECT_FALSE (releasedDuringApply) << "the release returned while the host was inside applySettings";

    // After the release nothing reaches the host, and the server dies on this thread.
    inside (s).startLocalConversation (false, {}, {}, true);
    s->setVisible (true);
    EXPECT_EQ (host.calls().size(), callsAtRelease);

    // The server still exists at this point, because the release came from another thread and its
    // destruction waits for this thread to pump.
    const std::weak_ptr<oq::OqAssistantServer> alive = inside (s).weak_from_this();
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return alive.expired(); }));
}

TEST_F (AssistantEntryPoints, aReleaseFromInsideApplySettingsOnTheMessageThread)
{
    oqhost::RecordingClient host;
    auto* s = create (host);
    servers.clear();
    const std::weak_ptr<oq::OqAssistantServer> alive = inside (s).weak_from_this();

    // The release arrives while the server's own functions are still on the stack. Destroying it
    // at once would leave them running on a dead object, so the destruction has to wait for a
    // later pump.
    host.onCall ("applySettings", [&] { oq::ReleaseAssistantServer (s); });
    inside (s).startLocalConversation (false, {}, {}, true);

    EXPECT_FALSE (alive.expired()) << "destroyed inside the host's call";
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return alive.expired(); }));
}

TEST_F (AssistantEntryPoints, aCallPostedByAHostThreadBeforeTheReleaseDoesNothing)
{
    oqhost::RecordingClient host;
    auto* s = create (host);
    servers.clear();
    const std::weak_ptr<oq::OqAssistantServer> alive = inside (s).weak_from_this();

    // Both calls only post their work, and this thread does not pump before the release below, so
    // the work is still queued when the server is released and must then find nothing to do.
    std::thread ([&] { s->setVisible (true); s->setBounds (1, 2, 3, 4); }).join();
    oq::ReleaseAssistantServer (s);

    EXPECT_TRUE (oqtest::pumpUntil ([&] { return alive.expired(); }));
    EXPECT_TRUE (host.callsOf ("assistantVisibilityChanged").empty());
}

TEST_F (AssistantEntryPoints, serversKeepTheirApiAliveAfterReleaseApi)
{
    oqhost::RecordingClient first, second;
    auto* a = create (first);
    auto* b = create (second);

    // The exchange leaves api null, so the destructor does not release the same object a second
    // time.
    oq::ReleaseApi (std::exchange (api, nullptr));

    a->startNewConversation ("a");
    b->startNewConversation ("b");
    EXPECT_EQ (inside (a).getCurrentConversation()->getName(), "a");
    EXPECT_EQ (inside (b).getCurrentConversation()->getName(), "b");
    // The message manager exists for as long as a server holds on to the API object, although the
    // host has given up its own hold.
    EXPECT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

// Host threads call every slot while the message thread pumps. Then, while host threads
// keep calling the slots that post nothing, another one releases the server: the release
// waits for the calls in flight, later calls are refused, and nothing reaches the host
// after the release returned.
TEST_F (AssistantEntryPoints, slotCallsFromSeveralHostThreadsAndAReleaseAmongThem)
{
    oqhost::RecordingClient host;
    host.setCurrentSettings (R"({"gain": 0.2})");
    auto* s = create (host);
    // The server is released by a host thread further down, so the fixture must not hold it.
    servers.clear();
    const std::weak_ptr<oq::OqAssistantServer> alive = inside (s).weak_from_this();

    std::atomic<int> finished { 0 };
    std::vector<std::thread> hostThreads;

    for (int t = 0; t < 4; ++t)
        hostThreads.emplace_back ([&, t]
        {
            for (int i = 0; i < 250; ++i)
            {
                // Of its 250 rounds a thread spends 50 on each slot, starting at a different one.
                // Four threads thus ask for 200 conversations, which with the one from creation
                // gives the upper bound of 201 below.
                switch ((t + i) % 5)
                {
                    case 0: s->startNewConversation ("storm"); break;
                    case 1: s->isVisible(); break;
                    case 2: s->setVisible (i % 2 == 0); break;
                    case 3: s->setBounds (i, i, 100, 100); break;
                    case 4: s->parameterChanged ("gain"); break;
                }
            }

            ++finished;
        });

    // Pumping while the threads run lets posted work mix with their calls. Joining straight away
    // would block this thread and leave that work queued until the end.
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return finished.load() == 4; }));

    for (auto& thread : hostThreads)
        thread.join();

    // Requests that arrive while one waits replace it: at least one storm conversation,
    // at most one for each request.
    EXPECT_TRUE (oqtest::pumpPosted());
    const auto conversations = inside (s).getConversations().size();
    EXPECT_GE (conversations, 2u);
    EXPECT_LE (conversations, 201u);
    EXPECT_EQ (inside (s).getCurrentConversation()->getName(), "storm");

    hostThreads.clear();
    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };

    // This thread does not pump during this phase, so the loops use only slots that post nothing;
    // others would keep adding to the message queue.
    for (int t = 0; t < 2; ++t)
        hostThreads.emplace_back ([&]
        {
            while (! stop.load())
            {
                s->isVisible();
                s->parameterChanged ("cutoff");
                ++calls;
            }
        });

    // Makes sure both loops are well under way before the release starts, so that it meets calls
    // in flight.
    EXPECT_TRUE (waitFor ([&] { return calls.load() > 1000; }));

    size_t callsAtRelease = 0;
    std::thread ([&]
    {
        oq::ReleaseAssistantServer (s);
        callsAtRelease = host.calls().size();
    }).join();

    // The server stays alive until this thread pumps again, so the host threads may
    // still call it; it refuses them.
    const auto refusedFrom = calls.load();
    // Another thousand calls after the release show that refused calls return and do not block
    // their threads.
    EXPECT_TRUE (waitFor ([&] { return calls.load() > refusedFrom + 1000; }));
    // The loops must end and be joined before this thread pumps again, since that pump destroys
    // the server they call.
    stop = true;

    for (auto& thread : hostThreads)
        thread.join();

    // A refused isVisible answers false, whatever the last setVisible of the first phase left
    // behind.
    EXPECT_FALSE (inside (s).isVisible());
    EXPECT_EQ (host.calls().size(), callsAtRelease);
    EXPECT_TRUE (oqtest::pumpUntil ([&] { return alive.expired(); }));
}
