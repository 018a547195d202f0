/*
 * Checks the page that lists the server's conversations: the order, layout, colours and ages of
 * its rows, what a click or a delete does, and when it asks the service for more. The fixture
 * tests run against a live server in the same process: they may add conversations, build the page,
 * then read its rows by index. New conversations go to the front, so indices run against the order
 * of adding, and the unnamed conversation the server starts with sits last before the spinner row.
 * A change of the list rebuilds the rows, so a row reference is good only until then.
 */
#include "PageLookAndFeel.h"
#include "WindowTestSupport.h"

#include "assistant/ServerFixture.h"
#include "window/HistoryComponent.h"
#include "window/Palette.h"

namespace
{
    using Entry = oq::HistoryComponent::Entry;
    using LoadingMoreEntry = oq::HistoryComponent::LoadingMoreEntry;

    /** A signed-out server in this process: its conversations are local unless a test
        adds saved ones, and the service always has further pages (it cannot be reached). */
    class HistoryComponentTest : public oqtest::ServerFixture
    {
    protected:
        void SetUp() override
        {
            makeServer();
            lookAndFeel.install();
        }

        void TearDown() override
        {
            lookAndFeel.remove();
        }

        /** A conversation as the service lists it, modified age ago, put first in the
            list without becoming current. */
        std::shared_ptr<oq::ClientConversation> addSaved (const juce::String& name, juce::RelativeTime age)
        {
            // Kept so that it can be selected again after the insertion. Tests that add saved
            // conversations rely on the local one still being current.
            const auto current = server->getCurrentConversation();
            // The counter gives each record its own id (c1, c2, ...), so two saved conversations
            // with the same name stay distinct. The age is turned into a point in time here, which
            // means it goes on growing while the test runs.
            auto record = std::make_shared<oq::Conversation> ("c" + juce::String (++savedCount), name, "create",
                                                              std::vector<juce::String> {}, juce::Time::getCurrentTime() - age);
            auto conversation = oq::ClientConversation::fromServer (*server, record);
            server->insertConversation (conversation, false, false);
            server->selectConversation (current, false, false);
            return conversation;
        }

        std::shared_ptr<oq::ClientConversation> addLocal (const juce::String& name)
        {
            server->startLocalConversation (false, name, {}, false);
            // The started conversation is the current one as soon as the call returns, which is
            // how a test gets hold of it. Unlike addSaved, this moves the selection.
            return server->getCurrentConversation();
        }

        std::unique_ptr<oq::HistoryComponent> makePage (int w = 500, int h = 466)
        {
            // The page reads the list as it is built, and its size must be set before row bounds
            // mean anything. At the default width of 500 a row is 488 px wide.
            auto page = std::make_unique<oq::HistoryComponent> (*server);
            page->setSize (w, h);
            return page;
        }

        // Finds the row anew on each call, so it is the way to reach a row after a rebuild. An
        // index past the end throws from at(), and the spinner row, which is no conversation
        // entry, throws below; either one fails the test instead of reading a bad pointer.
        static Entry& entryAt (oq::HistoryComponent& page, size_t index)
        {
            auto* entry = dynamic_cast<Entry*> (page.getEntries().at (index).get());

            if (entry == nullptr)
                throw std::runtime_error ("no conversation entry at " + std::to_string (index));

            return *entry;
        }

        static juce::String shownText (const Entry& entry)
        {
            return entry.getAttributedText().getText();
        }

        // Calls the handler directly and so skips JUCE's search for the component under the mouse.
        // Whether a real click would reach the entry has to be checked apart, with getComponentAt.
        static void click (Entry& entry, juce::Point<int> at)
        {
            const auto position = at.toFloat();
            entry.mouseDown (oqtest::mouseEventAt (entry, position, position, false));
        }

        oqtest::PageLookAndFeel lookAndFeel;
        // Number of saved records made so far in this test; it is raised before use, so ids start
        // at 1.
        int savedCount = 0;
    };
} // namespace

TEST_F (HistoryComponentTest, entriesFollowTheListInOrderWithTheSpinnerRowLast)
{
    addLocal ("Bass");
    addSaved ("Brighter lead", juce::RelativeTime::minutes (3));
    addLocal ("Pad");
    const auto page = makePage();

    const auto& conversations = server->getConversations();
    // Three conversations were added to the unnamed one already there. ASSERT is needed because
    // the loop and the indices below would run past the end of a shorter list.
    ASSERT_EQ (conversations.size(), 4u);
    ASSERT_EQ (page->getEntries().size(), conversations.size() + 1);

    for (size_t i = 0; i < conversations.size(); ++i)
    {
        // Compares pointers, so a row must hold the very conversation of the list and not an equal
        // one.
        EXPECT_EQ (entryAt (*page, i).getConversation(), conversations[i]) << i;
        EXPECT_EQ (page->getEntries()[i]->getParentComponent(), &page->getContent());
    }

    EXPECT_EQ (shownText (entryAt (*page, 0)), "Pad");
    EXPECT_EQ (shownText (entryAt (*page, 1)), "Brighter lead");
    EXPECT_EQ (shownText (entryAt (*page, 2)), "Bass");

    auto* spinnerRow = dynamic_cast<LoadingMoreEntry*> (page->getEntries().back().get());
    ASSERT_NE (spinnerRow, nullptr) << "the service has further pages";
    EXPECT_EQ (spinnerRow->getHeight(), 32);
    EXPECT_NEAR (spinnerRow->getAlpha(), 0.5f, 0.01f);
    // In a row 32 px high the 20 px spinner leaves 6 px above and below.
    EXPECT_EQ (spinnerRow->getSpinner().getBounds(), spinnerRow->getLocalBounds().withSizeKeepingCentre (20, 20));
}

TEST_F (HistoryComponentTest, entriesAreStackedEightPixelsApartInsideTheMargins)
{
    // With the unnamed conversation and the spinner row this makes three rows: one that wraps, one
    // that does not, and the fixed one.
    addLocal ("A name long enough to wrap onto a second line at this narrow width of the page");
    const auto page = makePage (260, 466);
    const auto& entries = page->getEntries();
    ASSERT_EQ (entries.size(), 3u);

    // The top margin. From here each row must start 8 px below the bottom of the one before,
    // whatever its height.
    auto y = 20;

    for (const auto& entry : entries)
    {
        // A margin of 6 px on both sides leaves 260 - 12 = 248. The height must be the one the row
        // itself asks for, so wrapped text is not cut off.
        EXPECT_EQ (entry->getBounds(), juce::Rectangle<int> (6, y, 248, entry->getIntrinsicHeight()));
        y = entry->getBottom() + 8;
    }

    EXPECT_GT (entries[0]->getHeight(), entries[1]->getHeight()) << "the wrapped name is taller";
    // The 28 px under the last row are the usual gap of 8 and a bottom margin of 20, equal to the
    // top one.
    EXPECT_EQ (page->getContent().getBounds(), juce::Rectangle<int> (0, 0, 260, entries.back()->getBottom() + 28));
    EXPECT_EQ (page->getViewport().getBounds(), page->getLocalBounds());
    EXPECT_FALSE (page->getViewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE (page->getViewport().treeAnimation.isVisible());

    page->setSize (400, 466);
    // 400 - 12 = 388. The vector is read again by index here, so this holds whether the rows were
    // moved or replaced.
    EXPECT_EQ (entries[0]->getWidth(), 388) << "laid out again at the new width";
    EXPECT_EQ (page->getContent().getWidth(), 400);
}

TEST_F (HistoryComponentTest, localAndSavedEntriesDifferInColourAgeAndDeleteButton)
{
    // Two and a half hours must read "2h": the age is cut down to whole hours, not rounded. The
    // saved conversation goes in front, so it is index 0 and the local one index 1.
    addSaved ("Warm keys", juce::RelativeTime::hours (2) + juce::RelativeTime::minutes (30));
    const auto page = makePage();

    struct Case
    {
        size_t index;
        juce::Colour colour;
        juce::String age;
        bool deletable;
    };

    for (const auto& c : { Case { 0, oq::Palette::accent, "2h", false }, Case { 1, oq::Palette::orange, "NEW", true } })
    {
        SCOPED_TRACE (c.age);
        auto& entry = entryAt (*page, c.index);
        const auto& age = entry.getAgeLabel();

        EXPECT_EQ (entry.findColour (oq::OqLookAndFeel::messageTextColourId), c.colour);
        // The colour id alone would not prove what is drawn, since the text carries its own colour
        // from when it was laid out.
        EXPECT_EQ (entry.getAttributedText().getAttribute (0).colour, c.colour) << "the name is drawn in it";
        EXPECT_EQ (age.getText(), c.age);
        EXPECT_EQ (age.findColour (juce::Label::textColourId), c.colour);
        EXPECT_EQ (age.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
        EXPECT_NEAR (age.getAlpha(), 0.7f, 0.01f);
        EXPECT_EQ (age.getJustificationType(), juce::Justification::right);
        EXPECT_FLOAT_EQ (age.getFont().getHeight(), 10.0f);
        // The label is 50 by 12 px, flush with the bottom of the row and 8 px from its right edge:
        // in a row 488 px wide it spans 430 to 480.
        EXPECT_EQ (age.getBounds(), juce::Rectangle<int> (entry.getWidth() - 58, entry.getHeight() - 12, 50, 12));

        // A saved entry's delete button is not even a child of the row, so it can neither be drawn
        // nor take a click there.
        EXPECT_EQ (entry.getDeleteButton().getParentComponent() == &entry, c.deletable);
        EXPECT_EQ (entry.getDeleteButton().isVisible(), c.deletable);
        EXPECT_TRUE (entry.getListenIcon().isVisible());
    }
}

TEST_F (HistoryComponentTest, theNameStartsAfterTheIconsAndEndsBeforeTheAge)
{
    addSaved ("Warm keys", juce::RelativeTime::minutes (3));
    addLocal ("A name long enough to wrap onto a second line at this narrow width of the page");
    const auto page = makePage (260, 466);
    oqtest::saveScreenshot (oqtest::snapshot (*page), "history-entries");

    struct Case
    {
        size_t index;
        bool local;
    };

    // The entries: the long local name, the saved one, the unnamed local one.
    for (const auto& c : { Case { 0, true }, Case { 1, false }, Case { 2, true } })
    {
        SCOPED_TRACE (c.index);
        auto& entry = entryAt (*page, c.index);
        const auto h = entry.getHeight();
        ASSERT_EQ (entry.getConversation()->isLocal(), c.local);

        EXPECT_EQ (entry.getListenIcon().getBounds(), juce::Rectangle<int> (6, (h - 18) / 2, 18, 18));
        // Bounds are given to the button of a saved entry too, although it is not shown in the
        // row.
        EXPECT_EQ (entry.getDeleteButton().getBounds(), juce::Rectangle<int> (36, (h - 18) / 2, 18, 18));

        const auto text = entry.getTextArea();
        // The text starts after the last icon that is shown. With a delete button that is 36 + 18
        // + 12 = 66; without one it moves left to 6 + 18 + 12 = 36.
        const auto& lastIcon = c.local ? entry.getDeleteButton() : entry.getListenIcon();
        EXPECT_EQ (text.getX(), lastIcon.getRight() + 12);
        EXPECT_EQ (text.getRight(), entry.getAgeLabel().getX());

        // Drawn without its icons, the entry shows nothing where they sit: no part of the name.
        std::vector<juce::ImageButton*> shown { const_cast<juce::ImageButton*> (&entry.getListenIcon()) };

        if (c.local)
            shown.push_back (const_cast<juce::ImageButton*> (&entry.getDeleteButton()));

        for (auto* icon : shown)
            icon->setVisible (false);

        // The row's translucent black box leaves a black ground black, so any other colour in an
        // icon's place must come from the text. The icons have to be hidden first or they would be
        // counted themselves.
        const auto image = oqtest::snapshotOver (entry, juce::Colours::black);

        for (auto* icon : shown)
            EXPECT_EQ (oqtest::countPixelsOtherThan (image.getClippedImage (icon->getBounds()), juce::Colours::black), 0);
    }

    EXPECT_GT (entryAt (*page, 0).getHeight(), entryAt (*page, 1).getHeight()) << "the long name wraps";
}

TEST_F (HistoryComponentTest, anUnnamedConversationShowsEmptyInBrackets)
{
    const auto page = makePage();
    // The brackets are only for display; the conversation's own name stays empty.
    ASSERT_TRUE (server->getConversations().front()->getName().isEmpty());
    EXPECT_EQ (shownText (entryAt (*page, 0)), "[empty]");
}

TEST_F (HistoryComponentTest, theCurrentConversationsListenIconIsOnAndFollowsTheSelection)
{
    const auto saved = addSaved ("Old", juce::RelativeTime::days (5));
    const auto page = makePage();
    // Both references are used again after the selection changes, so this also needs the selection
    // to update the rows in place.
    auto& savedEntry = entryAt (*page, 0);
    auto& localEntry = entryAt (*page, 1);

    EXPECT_FALSE (savedEntry.getListenIcon().getToggleState());
    EXPECT_TRUE (localEntry.getListenIcon().getToggleState());

    server->selectConversation (saved, false, false);

    EXPECT_TRUE (savedEntry.getListenIcon().getToggleState());
    EXPECT_FALSE (localEntry.getListenIcon().getToggleState());

    // Toggled on, the icon is drawn in the highlight colour.
    const auto icon = oqtest::snapshot (const_cast<juce::ImageButton&> (savedEntry.getListenIcon()));
    const auto colour = oqtest::mostOpaquePixel (icon);
    OQ_EXPECT_COLOUR_NEAR (colour, oq::Palette::accent);
}

TEST_F (HistoryComponentTest, clickingAnEntryAnywhereSelectsItAndShowsTheChat)
{
    const auto bass = addLocal ("Bass");
    addLocal ("Pad");
    // Set before the click so that the later switch to the chat is a real change. Likewise "Pad",
    // added last, is current, so choosing "Bass" moves the selection.
    server->setViewMode (oq::ViewMode::history);
    const auto page = makePage();
    auto& bassEntry = entryAt (*page, 1);
    ASSERT_EQ (bassEntry.getConversation(), bass);

    const auto onListenIcon = bassEntry.getListenIcon().getBounds().getCentre();
    // The icon lies over the row, yet the row must be what is found at its centre. The delete
    // button, by contrast, must catch its own clicks, or pressing it would open the conversation.
    EXPECT_EQ (bassEntry.getComponentAt (onListenIcon), &bassEntry) << "the listen icon takes no clicks";
    EXPECT_EQ (bassEntry.getComponentAt (bassEntry.getDeleteButton().getBounds().getCentre()), &bassEntry.getDeleteButton());

    click (bassEntry, onListenIcon);

    EXPECT_EQ (server->getCurrentConversation(), bass);
    EXPECT_EQ (server->getViewMode(), oq::ViewMode::chat);
    EXPECT_TRUE (bassEntry.getListenIcon().getToggleState());
    EXPECT_FALSE (bassEntry.isSelectable()) << "an entry's text never becomes selectable";
    EXPECT_EQ (bassEntry.getSelectableEditor(), nullptr);
}

TEST_F (HistoryComponentTest, aClickThatRebuildsThePageDoesNotTouchTheDeletedEntry)
{
    addLocal ("Bass");
    const auto page = makePage();
    server->setViewMode (oq::ViewMode::history);

    // Rebuilds the rows as soon as the view mode changes, which happens while the clicked row's
    // mouseDown is still running. A handler that used its own members after that point would read
    // freed memory.
    struct RebuildOnViewChange : oq::OqAssistantServer::Listener
    {
        oq::HistoryComponent& page;
        explicit RebuildOnViewChange (oq::HistoryComponent& p) : page (p) {}
        void assistantViewModeChanged() override { page.updateEntries(); }
    } rebuild (*page);

    // Added after the switch to history, so only the click sets off a rebuild.
    server->addListener (&rebuild);
    auto& entry = entryAt (*page, 1);
    // Copied before the click, because the entry reference dangles afterwards.
    const auto chosen = entry.getConversation();
    click (entry, { 100, 5 }); // the entry is deleted inside the call

    EXPECT_EQ (server->getCurrentConversation(), chosen);
    EXPECT_EQ (server->getViewMode(), oq::ViewMode::chat);
    // The listener is a local object and the server outlives it, so it has to be taken off before
    // the scope ends.
    server->removeListener (&rebuild);
}

TEST_F (HistoryComponentTest, deletingALocalConversationRemovesItsEntry)
{
    const auto bass = addLocal ("Bass");
    const auto pad = addLocal ("Pad");
    const auto page = makePage();
    ASSERT_EQ (entryAt (*page, 1).getConversation(), bass);

    // triggerClick only posts a message, so nothing is deleted until the message loop runs in the
    // wait below. The cast is needed because the accessor returns a const reference.
    const_cast<juce::ImageButton&> (entryAt (*page, 1).getDeleteButton()).triggerClick();

    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server->getConversations().size() == 2; }));
    EXPECT_EQ (page->getEntries().size(), 3u) << "two conversations and the spinner row";
    EXPECT_EQ (entryAt (*page, 0).getConversation(), pad);
    EXPECT_NE (entryAt (*page, 1).getConversation(), bass);
    EXPECT_EQ (server->getCurrentConversation(), pad) << "the current conversation stays";
}

TEST_F (HistoryComponentTest, deletingTheOnlyConversationShowsTheNewOneTheServerStarts)
{
    const auto page = makePage();
    // Holding the old conversation keeps its address in use, so the new one cannot get the same
    // address and pass for it in the comparison below.
    const auto only = server->getConversations().front();

    const_cast<juce::ImageButton&> (entryAt (*page, 0).getDeleteButton()).triggerClick();

    // The count cannot tell when the deletion is done, as it is one before and one after; the
    // changed front conversation can.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server->getConversations().front() != only; }));
    ASSERT_EQ (server->getConversations().size(), 1u);
    EXPECT_EQ (entryAt (*page, 0).getConversation(), server->getConversations().front());
    EXPECT_EQ (entryAt (*page, 0).getConversation(), server->getCurrentConversation());
    EXPECT_TRUE (entryAt (*page, 0).getListenIcon().getToggleState());
}

TEST_F (HistoryComponentTest, anEmptyListWithFurtherPagesIsOneSpinnerRowAndAsksForAPageAtOnce)
{
    // While a dataset is generated the server starts no local conversation in place of
    // the last one deleted.
    server->beginDatasetGeneration();
    const auto page = makePage();
    // The page asks as soon as it is laid out. That request must be over first, or the loading
    // flag checked at the end could still be left from it.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server->isLoadingConversations(); })) << "the first ask has failed";

    auto& entry = entryAt (*page, 0);
    // The handler is called directly and not through a posted click, so the deletion is complete
    // on return. No messages run before the checks, and the new request is still pending when the
    // flag is read.
    entry.buttonClicked (&const_cast<juce::ImageButton&> (entry.getDeleteButton())); // deletes the entry
    ASSERT_TRUE (server->getConversations().empty());

    ASSERT_EQ (page->getEntries().size(), 1u);
    const auto& spinnerRow = *page->getEntries().front();
    EXPECT_NE (dynamic_cast<const LoadingMoreEntry*> (&spinnerRow), nullptr);
    EXPECT_EQ (spinnerRow.getBounds(), juce::Rectangle<int> (6, 20, 488, 32));
    // 20 above, the row of 32 and 28 below.
    EXPECT_EQ (page->getContent().getHeight(), 80);
    EXPECT_TRUE (server->isLoadingConversations()) << "the end is in view";
    server->endDatasetGeneration();
}

TEST_F (HistoryComponentTest, savedConversationsShowTheirAge)
{
    struct Case
    {
        juce::RelativeTime age;
        const char* shown;
    };

    // Ages far from a change of their text, so a slow run reads the same (the seconds
    // are counted in the age format's own test).
    const Case cases[] { { juce::RelativeTime::seconds (210), "3m" },
                         { juce::RelativeTime::minutes (150), "2h" },
                         { juce::RelativeTime::hours (132), "5d" } };

    for (const auto& c : cases)
        addSaved (c.shown, c.age);

    const auto page = makePage();
    const auto image = oqtest::snapshot (*page);
    oqtest::saveScreenshot (image, "history");

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Each addition goes to the front, so the first case is the last entry: with three cases,
        // case 0 is at index 2. The name equals the expected age, which ties each label to its own
        // conversation.
        auto& entry = entryAt (*page, std::size (cases) - 1 - i);
        EXPECT_EQ (shownText (entry), cases[i].shown);
        EXPECT_EQ (entry.getAgeLabel().getText(), cases[i].shown);
    }
}

TEST_F (HistoryComponentTest, entriesAreDrawnOnAFaintBlackBoxWithTheirIcons)
{
    const auto page = makePage();
    auto& entry = entryAt (*page, 0);
    const auto image = oqtest::snapshotOver (entry, juce::Colours::white);

    // A point right of the text and left of the age: only the 20 % black box.
    OQ_EXPECT_COLOUR_NEAR (image.getPixelAt (entry.getWidth() - 120, 4), juce::Colour (0xffcccccc));

    const auto listen = image.getClippedImage (entry.getListenIcon().getBounds());
    EXPECT_GT (oqtest::countPixelsOtherThan (listen, juce::Colour (0xffcccccc)), 10) << "the listen icon is drawn";
    const auto trash = image.getClippedImage (entry.getDeleteButton().getBounds());
    EXPECT_GT (oqtest::countPixelsOtherThan (trash, juce::Colour (0xffcccccc)), 10) << "the delete icon is drawn";
}

TEST_F (HistoryComponentTest, showingOrHidingThePageRebuildsItsEntries)
{
    const auto page = makePage();
    // A SafePointer turns null when its component is deleted, so it tells a rebuilt row from one
    // that was updated.
    juce::Component::SafePointer<juce::Component> first (page->getEntries().front().get());
    addLocal ("Bass");
    EXPECT_EQ (first, nullptr) << "rebuilt when the list changed";
    EXPECT_EQ (page->getEntries().size(), 3u);

    for (const auto visible : { true, false })
    {
        SCOPED_TRACE (visible ? "shown" : "hidden");
        // Taken again on each turn, since the row watched before is gone by then.
        juce::Component::SafePointer<juce::Component> before (page->getEntries().front().get());
        page->setVisible (visible);
        EXPECT_EQ (before, nullptr);
        EXPECT_EQ (page->getEntries().size(), 3u);
    }
}

TEST_F (HistoryComponentTest, aPageTallerThanItsListAsksForTheNextPage)
{
    const auto page = makePage (500, 2000);
    EXPECT_TRUE (server->isLoadingConversations()) << "the end is in view";

    // The request fails (signed out): the list keeps its spinner row and the next
    // layout asks again.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server->isLoadingConversations(); }));
    EXPECT_NE (dynamic_cast<LoadingMoreEntry*> (page->getEntries().back().get()), nullptr);
    // One pixel less is enough. JUCE does not call resized() for an unchanged size, so the same
    // height would not lay the page out again.
    page->setSize (500, 1999);
    EXPECT_TRUE (server->isLoadingConversations());
}

TEST_F (HistoryComponentTest, aPageShorterThanItsListWaitsUntilTheEndScrollsIntoView)
{
    // With the unnamed conversation this gives 13 entries, whose spinner row lies far below a view
    // 200 px high.
    for (int i = 0; i < 12; ++i)
        addLocal ("Sound " + juce::String (i));

    const auto page = makePage (500, 200);
    EXPECT_FALSE (server->isLoadingConversations());

    // The view now covers 100 to 300 of the content, still short of the spinner row.
    page->getViewport().setViewPosition (0, 100);
    EXPECT_FALSE (server->isLoadingConversations()) << "the end is still below the view";

    // Past the last valid position; the viewport limits it to the content height less its own,
    // which shows the end.
    page->getViewport().setViewPosition (0, page->getContent().getHeight());
    EXPECT_TRUE (server->isLoadingConversations()) << "scrolled to the end";
}

TEST (ConversationAgeTest, countsWholeSecondsMinutesHoursAndDays)
{
    // A fixed time in UTC makes the results exact and free of the machine's clock and time zone.
    const auto now = juce::Time (2026, 11, 22, 12, 0, 0, 0, false);

    struct Case
    {
        double secondsAgo;
        const char* shown;
    };

    // Each unit is cut to a whole number and changes exactly at its limit: 3599 s is still "59m"
    // and 3600 s is "1h". A time ahead of now stays in seconds however far off it is, so -7200
    // gives "-7200s" and not hours; its fraction is cut towards zero, so -1.5 gives "-1s".
    for (const auto& c : { Case { 0, "0s" }, Case { 0.9, "0s" }, Case { 59, "59s" }, Case { 59.9, "59s" }, Case { 60, "1m" },
                           Case { 3599, "59m" }, Case { 3600, "1h" }, Case { 86399, "23h" }, Case { 86400, "1d" },
                           Case { 45, "45s" }, Case { 180, "3m" }, Case { 7200, "2h" }, Case { 5 * 86400, "5d" },
                           Case { -1.5, "-1s" }, Case { -7200, "-7200s" } })
    {
        SCOPED_TRACE (c.secondsAgo);
        EXPECT_EQ (oq::formatConversationAge (now - juce::RelativeTime::seconds (c.secondsAgo), now), c.shown);
    }

    EXPECT_EQ (oq::formatConversationAge (oq::ClientConversation::localModificationTime(), now), "NEW");
    // One millisecond past the marker falls back to the ordinary format. The minus sign shows that
    // the marker lies later than now, so a comparison of ranges could not replace the test for
    // equality.
    const auto nearlyNew = oq::formatConversationAge (oq::ClientConversation::localModificationTime() + juce::RelativeTime::milliseconds (1), now);
    EXPECT_TRUE (nearlyNew.startsWith ("-") && nearlyNew.endsWith ("s")) << nearlyNew << ": only the exact marker time is new";
}
