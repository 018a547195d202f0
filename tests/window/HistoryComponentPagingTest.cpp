// The history page against the loopback fake services: pages asked for as the end of
// the list comes into view.

#include "PageLookAndFeel.h"
#include "WindowTestSupport.h"

#include "assistant/RoadFixture.h"
#include "window/HistoryComponent.h"

namespace
{
    // Counting the GET requests to this path tells how many pages were asked for.
    const auto listRoute = oqfake::Route::get ("products/p1/conversations");

    /** Signed in to a fake that lists count past conversations, named "Sound <n>". */
    class HistoryComponentPagingTest : public oqtest::RoadFixture
    {
    protected:
        // Does the work of SetUp with a count chosen by the test, so it has to be the first call
        // there. The templates must be in the fake before the base set-up starts the server, which
        // then asks for the first page. The canned conversations are reused in turn under new
        // names.
        void seedAndStart (int count)
        {
            const auto canned = oqfake::canned::conversations();
            std::vector<oqfake::ConversationTemplate> many;

            for (int i = 0; i < count; ++i)
            {
                auto content = canned[(size_t) i % canned.size()];
                content.name = "Sound " + std::to_string (i);
                many.push_back (std::move (content));
            }

            services.assistant().setConversationTemplates (std::move (many));
            RoadFixture::SetUp();
            lookAndFeel.install();
        }

        // Empty so that the base set-up does not run before the test has chosen its count.
        void SetUp() override {}

        void TearDown() override
        {
            lookAndFeel.remove();
            RoadFixture::TearDown();
        }

        // requests is the total since the start, not the number of new ones. The count must match
        // exactly, so one request too many makes the wait time out and return false.
        bool pageArrived (size_t requests)
        {
            return oqtest::pumpUntil ([&] { return services.requestCount (listRoute) == requests && ! server().isLoadingConversations(); });
        }

        /** The names the page shows, the spinner row as "...". */
        static std::vector<juce::String> shownNames (const oq::HistoryComponent& page)
        {
            std::vector<juce::String> names;

            for (const auto& entry : page.getEntries())
            {
                if (auto* conversationEntry = dynamic_cast<oq::HistoryComponent::Entry*> (entry.get()))
                    names.push_back (conversationEntry->getConversation()->getName());
                else
                    names.push_back ("...");
            }

            return names;
        }

        // The server's own list, local conversation included, in the order the page has to follow.
        std::vector<juce::String> listedNames() const
        {
            std::vector<juce::String> names;

            for (const auto& conversation : server().getConversations())
                names.push_back (conversation->getName());

            return names;
        }

        static void scrollToEnd (oq::HistoryComponent& page)
        {
            // This lies past the last valid position; the viewport limits it to the final
            // screenful.
            page.getViewport().setViewPosition (0, page.getContent().getHeight());
        }

        oqtest::PageLookAndFeel lookAndFeel;
    };
} // namespace

TEST_F (HistoryComponentPagingTest, aLongListAsksForEachPageWhenItsEndScrollsIntoViewAndNoneAfterTheLast)
{
    // 45 conversations come in pages of 20, 20 and 5, so three requests fetch them. The first is
    // made before the history page exists.
    seedAndStart (45);
    ASSERT_TRUE (pageArrived (1));

    oq::HistoryComponent page (server());
    page.setSize (500, 466);
    EXPECT_FALSE (server().isLoadingConversations()) << "the end of 20 entries is below the view";

    auto expected = listedNames();
    expected.push_back ("...");
    EXPECT_EQ (shownNames (page), expected) << "the list in order, the spinner row last";
    EXPECT_EQ (expected.size(), 22u) << "the local conversation, 20 listed and the spinner";

    for (size_t pageNumber = 2; pageNumber <= 3; ++pageNumber)
    {
        SCOPED_TRACE (pageNumber);
        // A page that arrives lengthens the list and pushes its end out of view again, so the next
        // request needs a new scroll.
        scrollToEnd (page);
        EXPECT_TRUE (server().isLoadingConversations());
        ASSERT_TRUE (pageArrived (pageNumber));
    }

    expected = listedNames();
    // The 45 listed conversations and the local one.
    EXPECT_EQ (expected.size(), 46u);
    EXPECT_EQ (shownNames (page), expected) << "no spinner row after the last page";

    scrollToEnd (page);
    EXPECT_FALSE (server().isLoadingConversations()) << "nothing is asked for after the last page";
    EXPECT_EQ (services.requestCount (listRoute), 3u);

    oqtest::saveScreenshot (oqtest::snapshot (page), "history-paged");
}

TEST_F (HistoryComponentPagingTest, aShortListThatFitsTheViewKeepsFetchingUntilTheLastPage)
{
    seedAndStart (45);
    ASSERT_TRUE (pageArrived (1));

    oq::HistoryComponent page (server());
    // Tall enough for all 46 rows, so the end stays in view and the remaining pages follow without
    // any scrolling.
    page.setSize (500, 4000);

    ASSERT_TRUE (pageArrived (3)) << "one page after the other while the end is in view";
    EXPECT_FALSE (server().hasMoreConversations());
    EXPECT_EQ (shownNames (page), listedNames());
    EXPECT_EQ (shownNames (page).size(), 46u);
    EXPECT_EQ (services.requestCount (listRoute), 3u);
}

TEST_F (HistoryComponentPagingTest, aSavedConversationOpensInTheChat)
{
    seedAndStart (3);
    ASSERT_TRUE (pageArrived (1));
    // Starting from the history view lets the later check show that the click switched to the
    // chat.
    server().setViewMode (oq::ViewMode::history);

    oq::HistoryComponent page (server());
    page.setSize (500, 466);
    // Entry 0 is the local conversation, so the first saved one is entry 1.
    auto* entry = dynamic_cast<oq::HistoryComponent::Entry*> (page.getEntries().at (1).get());
    ASSERT_NE (entry, nullptr);
    const auto saved = entry->getConversation();
    ASSERT_FALSE (saved->isLocal());
    EXPECT_FALSE (entry->getDeleteButton().isVisible()) << "a saved conversation cannot be deleted here";

    const juce::Point<float> at (200.0f, 8.0f);
    entry->mouseDown (oqtest::mouseEventAt (*entry, at, at, false));

    EXPECT_EQ (server().getCurrentConversation(), saved);
    EXPECT_EQ (server().getViewMode(), oq::ViewMode::chat);
    EXPECT_TRUE (entry->getListenIcon().getToggleState());
    // The rounds are requested in the background, so the test waits until there have been at least
    // as many requests as the conversation has round ids.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.requestCount (oqfake::Route::get ("rounds/*")) >= saved->getRoundIds().size(); }))
        << "its rounds are fetched";
}

TEST_F (HistoryComponentPagingTest, anEmptyListWithoutFurtherPagesLeavesAFortyPixelContent)
{
    seedAndStart (0);
    ASSERT_TRUE (pageArrived (1));
    // An empty list has its end in view at once, so it is the lack of further pages that must keep
    // the page from asking again.
    ASSERT_FALSE (server().hasMoreConversations());
    server().beginDatasetGeneration(); // no local conversation replaces the deleted one

    oq::HistoryComponent page (server());
    page.setSize (500, 466);
    ASSERT_EQ (page.getEntries().size(), 1u);
    // With nothing listed by the service, the local conversation is the sole entry, and removing
    // it empties the page. The content then keeps the view's width of 500 and a height of 40
    // instead of shrinking to nothing.
    server().removeConversation (server().getConversations().front());

    EXPECT_TRUE (page.getEntries().empty());
    EXPECT_EQ (page.getContent().getBounds(), juce::Rectangle<int> (0, 0, 500, 40));
    EXPECT_FALSE (server().isLoadingConversations());
    server().endDatasetGeneration();
}
