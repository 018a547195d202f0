// The history against the loopback fake services: its pages and reopened conversations.

#include "assistant/RoadFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using oqtest::json;

namespace
{
    // The tests count requests to this route to prove when the history is asked for, and how
    // often.
    const auto listRoute = oqfake::Route::get ("products/p1/conversations");

    // The fake lists count past conversations, named "Sound <n>", for the server's product.
    class HistoryPagingTest : public oqtest::RoadFixture,
                              public testing::WithParamInterface<int>
    {
    protected:
        void SetUp() override
        {
            const auto canned = oqfake::canned::conversations();
            std::vector<oqfake::ConversationTemplate> many;

            for (int i = 0; i < GetParam(); ++i)
            {
                // The canned contents are reused in turn, so the count can exceed their number.
                // The index in the name keeps the entries distinct, which the search for
                // duplicates relies on.
                auto content = canned[(size_t) i % canned.size()];
                content.name = "Sound " + std::to_string (i);
                many.push_back (std::move (content));
            }

            // The templates must be in place before the base SetUp, because the signed-in server
            // asks for its first page without being told to.
            services.assistant().setConversationTemplates (std::move (many));
            RoadFixture::SetUp();
        }

        std::vector<std::string> listedNames() const
        {
            std::vector<std::string> names;

            // Local conversations share the list with the past ones but did not come from the
            // service, so counting them would spoil the comparison with the total.
            for (const auto& conversation : server().getConversations())
                if (! conversation->isLocal())
                    names.push_back (conversation->getName().toStdString());

            return names;
        }
    };

    // Signed out at the start, so that no history is asked for until the list is opened.
    class SignInLaterTest : public oqtest::RoadFixture
    {
    protected:
        void SetUp() override
        {
            // The base SetUp reads this flag, so it has to be cleared before the call.
            signedInAtStart = false;
            RoadFixture::SetUp();
        }
    };

    // The fake lists the canned past conversations.
    class ReopenRoadTest : public oqtest::RoadFixture
    {
    protected:
        void SetUp() override
        {
            services.assistant().setConversationTemplates (oqfake::canned::conversations());
            RoadFixture::SetUp();
        }
    };
} // namespace

TEST_P (HistoryPagingTest, pagesOf20UntilTheLastThenNoFurtherRequest)
{
    const auto total = GetParam();
    // Rounds up to whole pages, with at least one request even for an empty history: 0 gives 1, 20
    // gives 39 / 20 = 1, 40 gives 2 and 45 gives 64 / 20 = 3. A full last page must not lead to an
    // extra, empty request.
    const auto pages = std::max (1, (total + 19) / 20);
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.requestCount (listRoute) == 1 && ! server().isLoadingConversations(); }));

    for (int page = 2; server().hasMoreConversations(); ++page)
    {
        // Stops the loop if hasMoreConversations never turns false.
        ASSERT_LE (page, pages) << "more pages than conversations";
        server().fetchMoreConversations();
        // The second call arrives while the first is still loading and must be dropped, or the
        // same page would be requested twice.
        server().fetchMoreConversations();
        ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isLoadingConversations(); }));
        ASSERT_EQ (services.requestCount (listRoute), (size_t) page) << "one request a page, also when asked twice";
    }

    EXPECT_EQ (services.requestCount (listRoute), (size_t) pages);

    for (const auto& request : services.requests (listRoute))
        EXPECT_NE (request.target.find ("count=20"), std::string::npos) << request.target;

    auto names = listedNames();
    EXPECT_EQ (names.size(), (size_t) total);
    // Sorting puts equal names side by side, which adjacent_find needs to notice a conversation
    // that came with two pages.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (std::adjacent_find (names.begin(), names.end()), names.end()) << "no conversation listed twice";

    server().fetchMoreConversations();
    EXPECT_FALSE (server().isLoadingConversations()) << "nothing is asked for after the last page";
    EXPECT_EQ (services.requestCount (listRoute), (size_t) pages);
}

// Covers an empty history, a part page, exactly one and exactly two full pages, and two full pages
// with a rest.
INSTANTIATE_TEST_SUITE_P (Sizes, HistoryPagingTest, testing::Values (0, 5, 20, 40, 45));

TEST_F (ReopenRoadTest, aReopenedConversationAppliesItsHeadSettingsWhenTheHeadArrivesAndAgainWhenReselected)
{
    std::shared_ptr<oq::ClientConversation> past;
    ASSERT_TRUE (oqtest::pumpUntil ([&]
    {
        for (const auto& conversation : server().getConversations())
            if (conversation->getName() == "Brighter lead")
                past = conversation;

        return past != nullptr;
    }));

    const auto fresh = server().getCurrentConversation();
    // Calls made during start-up are counted first, so the checks below measure just what the
    // selections add.
    const auto before = host.callsOf ("applySettings").size();
    server().selectConversation (past, false, true);

    ASSERT_TRUE (oqtest::pumpUntil ([&]
    {
        // A round whose content is still loading has the unknown role. Waiting for all of them,
        // not just the head, gives the other rounds their chance to apply settings wrongly before
        // the calls are counted.
        for (const auto& id : past->getRoundIds())
            if (past->getRound (id)->getRole() == oq::ClientRound::Role::unknown)
                return false;

        return true;
    }));

    const juce::var headSettings = json (R"({"cutoff": 0.7, "resonance": 0.4, "attack": 0.05})");
    EXPECT_EQ (past->getHeadRoundId(), past->getRoundIds().back());
    auto applied = host.callsOf ("applySettings");
    ASSERT_EQ (applied.size(), before + 1) << "the head's settings once it arrived, nothing for the other rounds";
    EXPECT_FALSE (applied.back().isReset);
    EXPECT_TRUE (oqtest::sameJson (json (applied.back().text), headSettings)) << applied.back().text;

    // Switching to the fresh conversation with both flags false applies nothing, so the one added
    // call comes from going back. There is no pumping in between: the head is cached, and its
    // settings must reach the host within selectConversation.
    server().selectConversation (fresh, false, false);
    server().selectConversation (past, false, true);
    applied = host.callsOf ("applySettings");
    ASSERT_EQ (applied.size(), before + 2) << "a cached head applies at once";
    EXPECT_FALSE (applied.back().isReset);
    EXPECT_TRUE (oqtest::sameJson (json (applied.back().text), headSettings));
}

TEST_F (SignInLaterTest, aConversationMadeInThisSessionIsListedOnceWhenTheHistoryArrives)
{
    signInAs (oqfake::canned::userName);
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));
    EXPECT_EQ (services.requestCount (listRoute), 0u) << "a sign-in asks for no history";

    server().post ("make it brighter");
    const auto made = server().getCurrentConversation();
    // Waits until the conversation has become a service one with its answer in, so that the
    // history page can contain it under the same id.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy() && ! made->isLocal() && ! made->isGenerating(); }, 20000));

    server().fetchMoreConversations();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.requestCount (listRoute) == 1 && ! server().isLoadingConversations(); }));

    const auto& listed = server().getConversations();
    EXPECT_EQ (std::count_if (listed.begin(), listed.end(), [&] (const auto& c) { return c->getId() == made->getId(); }), 1)
        << "the page's copy of it is skipped";
    // Equal ids would also pass if the page's copy had replaced the entry. Comparing the pointers
    // shows that the list still holds the very object in use, with its listeners and pending
    // state.
    EXPECT_NE (std::find (listed.begin(), listed.end(), made), listed.end()) << "the entry is the conversation in use";
}
