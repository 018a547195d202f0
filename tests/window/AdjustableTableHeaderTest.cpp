/*
 * Checks a table header's layout, border dragging, sort clicks and select-all box by handing it
 * made-up mouse events and reading back widths, bounds, cursor and pixels. The fixture builds the
 * header, 400 px wide unless a test says otherwise, and registers a listener that records what it
 * is told. A press stores where the button went down, and a drag or release passes that point on,
 * so the press has to come first. With the three standard columns, the select-all box takes 20 px
 * and the borders then lie at 50, 180 and 400.
 */
#include "WindowTestSupport.h"

#include "window/AdjustableTableHeader.h"
#include "window/Palette.h"

namespace
{
    using Header = oq::AdjustableTableHeader;

    // Keeps counts, and the clicked columns in order, so that a test can also tell that a
    // notification came twice or not at all.
    struct RecordingListener : Header::Listener
    {
        void selectAllClicked (Header&) override { ++selectAllClicks; }
        void sortFieldClicked (Header&, int column) override { sortClicks.push_back (column); }
        void columnWidthsChanged (Header&) override { ++widthChanges; }

        int selectAllClicks = 0;
        std::vector<int> sortClicks;
        int widthChanges = 0;
    };

    class AdjustableTableHeaderTest : public oqtest::WindowTest
    {
    protected:
        // The listener is added after the first layout, so widthChanges counts only what a test
        // does later. It belongs to the fixture and so outlives a header held by the test body.
        std::unique_ptr<Header> makeHeader (std::vector<Header::Column> columns, int width = 400)
        {
            auto header = std::make_unique<Header> (columns, 2);
            header->sendLookAndFeelChange();
            header->setBounds (0, 0, width, 24);
            header->addListener (&listener);
            return header;
        }

        // The header gets the events directly, not through a window: no child component can take
        // them first, whatever lies at x.
        void press (Header& header, float x) { header.mouseDown (oqtest::mouseEventAt (header, { x, 10.0f }, { x, 10.0f }, false)); pressX = x; }
        void drag (Header& header, float x) { header.mouseDrag (oqtest::mouseEventAt (header, { x, 10.0f }, { pressX, 10.0f }, true)); }
        void release (Header& header, float x, bool dragged)
        {
            // The dragged flag is what tells a click from the end of a drag; the test sets it, it
            // is not worked out from the distance.
            header.mouseUp (oqtest::mouseEventAt (header, { x, 10.0f }, { pressX, 10.0f }, dragged));
        }

        RecordingListener listener;
        float pressX = 0.0f;

        const std::vector<Header::Column> threeColumns { { false, 30, "" }, { false, 130, "NAME" }, { false, 130, "CATEGORY" } };
    };
} // namespace

TEST_F (AdjustableTableHeaderTest, theLastResizableColumnTakesTheRestAndFieldsLeaveTheGap)
{
    // Without bounds the columns keep the widths they were given: 20 for the box + 30 = 50, + 130
    // = 180, + 130 = 310.
    Header unlaid (threeColumns, 2);
    EXPECT_EQ (unlaid.getBorderPosition (0), 50);
    EXPECT_EQ (unlaid.getBorderPosition (1), 180);
    EXPECT_EQ (unlaid.getBorderPosition (2), 310);

    auto header = makeHeader (threeColumns);
    // The last column gets 400 - 20 - 30 - 130 = 220 in place of its 130, so its border meets the
    // right edge.
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 30, 130, 220 }));
    EXPECT_EQ (header->getBorderPosition (2), 400);

    // A field starts 1 px after its column's left border and ends 1 px before the right one:
    // column 1 spans 50 to 180, its field 51 to 179. The last field has no gap on the right and
    // runs to 400.
    EXPECT_EQ (header->getSortField (0).getBounds(), juce::Rectangle<int> (21, 0, 28, 24));
    EXPECT_EQ (header->getSortField (1).getBounds(), juce::Rectangle<int> (51, 0, 128, 24));
    EXPECT_EQ (header->getSortField (2).getBounds(), juce::Rectangle<int> (181, 0, 219, 24));
    EXPECT_EQ (header->getSelectAllBox().getBounds(), juce::Rectangle<int> (0, 0, 19, 24));
    EXPECT_EQ (header->getSortField (1).getName(), "FIELD");
    EXPECT_EQ (header->getSortField (1).getText(), "NAME");

    // Hiding the box gives its 20 px to the last resizable column: 400 - 30 - 130 = 240. The
    // fields move left by the same amount.
    header->setSelectAllVisible (false);
    EXPECT_FALSE (header->getSelectAllBox().isVisible());
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 30, 130, 240 }));
    EXPECT_EQ (header->getSortField (0).getX(), 1);
    EXPECT_EQ (header->getSelectAllBox().getWidth(), 19) << "laid out while hidden too";
}

TEST_F (AdjustableTableHeaderTest, fixedColumnsKeepTheirWidthAndNothingClampsTheRest)
{
    // The middle column is the last resizable one, so it takes 250 - 20 - 100 - 100 = 30, although
    // its minimum width is at least 36: minimums do not limit the layout.
    auto header = makeHeader ({ { true, 100, "A" }, { false, 100, "B" }, { true, 100, "C" } }, 250);
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 100, 30, 100 }));

    // The rest may even be negative: 150 - 20 - 200 = -70.
    header->setSize (150, 24);
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 100, -70, 100 }));
}

TEST_F (AdjustableTableHeaderTest, minimumWidthIsTheTitleWidthPlusThirtySix)
{
    auto header = makeHeader (threeColumns);
    const auto font = lookAndFeel->getLabelFont (header->getSortField (2));
    // The empty title has no text width, which leaves the bare 36.
    EXPECT_EQ (header->getMinimumColumnWidths(),
               (std::vector<int> { 36, font.getStringWidth ("NAME") + 36, font.getStringWidth ("CATEGORY") + 36 }));
    EXPECT_FLOAT_EQ (header->getSortField (1).getFont().getHeight(),
                     lookAndFeel->getRegularFont().withPointHeight (12.0f).getHeight());
}

TEST_F (AdjustableTableHeaderTest, draggingABorderMovesWidthBetweenItsNeighboursDownToTheirMinimums)
{
    auto header = makeHeader (threeColumns);
    const auto minimums = header->getMinimumColumnWidths();

    // The press is 2 px right of the border at 180, close enough to take hold of it. The drag then
    // asks for 500 px, more than column 2 can give, so that column stops at its minimum and column
    // 1 gets the remainder of their 350.
    press (*header, 182);
    drag (*header, 682);
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 30, 130 + 220 - minimums[2], minimums[2] }));
    EXPECT_EQ (listener.widthChanges, 1);
    EXPECT_EQ (header->getSortField (2).getRight(), 400) << "laid out again";

    // The move is 172 - 182 = -10, applied to the 130 and 220 held at the press and not to the
    // widths the previous drag left. A drag past a limit therefore loses nothing on the way back.
    drag (*header, 172);
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 30, 120, 230 })) << "from the widths at the press";

    drag (*header, -400);
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 30, minimums[1], 350 - minimums[1] }));

    release (*header, -400, true);
    EXPECT_TRUE (listener.sortClicks.empty());
    // One notification for each of the three drags; the release adds none.
    EXPECT_EQ (listener.widthChanges, 3);
}

TEST_F (AdjustableTableHeaderTest, aBorderNextToAFixedColumnMovesTheNearestResizableNeighbours)
{
    auto header = makeHeader ({ { false, 100, "A" }, { true, 60, "B" }, { false, 100, "C" } }, 300);
    // The last column takes 300 - 20 - 100 - 60 = 120, so the borders lie at 120, 180 and 300.
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 100, 60, 120 }));

    press (*header, 180); // the border between B (fixed) and C
    drag (*header, 170);
    // The 10 px pass over the fixed column: A falls to 90, C grows to 130 and B keeps 60 while
    // moving left.
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 90, 60, 130 }));

    header->mouseMove (oqtest::mouseEventAt (*header, { 180.0f, 5.0f }, { 180.0f, 5.0f }, false));
    release (*header, 170, true);
    // B's right border is now at 20 + 90 + 60 = 170. Hovering there shows no resize cursor,
    // although the same border could be dragged.
    header->mouseMove (oqtest::mouseEventAt (*header, { 170.0f, 5.0f }, { 170.0f, 5.0f }, false));
    EXPECT_EQ (header->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor)) << "beside a fixed column";
}

TEST_F (AdjustableTableHeaderTest, resizeCursorOnlyOnBordersBetweenResizableColumns)
{
    auto header = makeHeader (threeColumns);

    // 176 is 4 px from the border at 180 and counts as on it, 174 is 6 px away and does not. 398
    // is near the right edge, which has no column beyond it to trade width with.
    const std::pair<float, bool> cases[] = { { 180.0f, true }, { 176.0f, true }, { 174.0f, false },
                                             { 50.0f, true }, { 398.0f, false }, { 100.0f, false } };

    for (const auto& [x, resize] : cases)
    {
        header->mouseMove (oqtest::mouseEventAt (*header, { x, 5.0f }, { x, 5.0f }, false));
        EXPECT_EQ (header->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor), resize) << x;
    }
}

TEST_F (AdjustableTableHeaderTest, aClickOnATitleSendsASortClickButAPressNearABorderOrAMoveDoesNot)
{
    auto header = makeHeader (threeColumns);
    // Clicks are reported even when sorting is off, so a listener has to decide for itself whether
    // to act on them.
    header->setSortable (false);

    // The last case, x = 2, lies over the select-all box, left of every column, and counts as
    // column 0.
    const std::pair<float, int> clicks[] = { { 100.0f, 1 }, { 300.0f, 2 }, { 30.0f, 0 }, { 2.0f, 0 } };

    for (const auto& [x, column] : clicks)
    {
        press (*header, x);
        release (*header, x, false);
        ASSERT_FALSE (listener.sortClicks.empty()) << x;
        EXPECT_EQ (listener.sortClicks.back(), column) << x;
    }

    listener.sortClicks.clear();

    press (*header, 177); // 3 px left of the border at 180
    release (*header, 177, false);
    EXPECT_TRUE (listener.sortClicks.empty()) << "a press near a border starts a drag";

    press (*header, 100);
    release (*header, 120, true);
    EXPECT_TRUE (listener.sortClicks.empty()) << "moved between press and release";
    EXPECT_EQ (listener.widthChanges, 0);
}

TEST_F (AdjustableTableHeaderTest, selectAllBoxShowsTheStateAndReportsClicks)
{
    auto header = makeHeader (threeColumns);

    // The box shows 1 and 2 swapped, and a state outside 0 to 2 as 0.
    const std::pair<int, int> states[] = { { 1, 2 }, { 2, 1 }, { 0, 0 }, { 5, 0 } };
    for (const auto& [state, shown] : states)
    {
        header->setSelectAllState (state);
        EXPECT_EQ (header->getSelectAllBox().getState(), shown) << state;
    }

    // triggerClick only posts a message, so the click is heard once the message loop has run.
    header->getSelectAllBox().triggerClick();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return listener.selectAllClicks == 1; }));

    header->setSelectAllEnabled (false);
    EXPECT_FALSE (header->getSelectAllBox().isEnabled());

    // The count goes from 1 to 2, not 3, so the second registration adds nothing, and the null one
    // does not disturb the call.
    header->addListener (&listener);
    header->addListener (nullptr);
    header->getSelectAllBox().setEnabled (true);
    header->getSelectAllBox().triggerClick();
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_EQ (listener.selectAllClicks, 2) << "a listener added twice hears once";

    header->removeListener (&listener);
    header->getSelectAllBox().triggerClick();
    // Pumping past the posted click is what gives the unchanged count its meaning; without it the
    // click might simply not have run yet.
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_EQ (listener.selectAllClicks, 2);
}

TEST_F (AdjustableTableHeaderTest, sortMarksPointUpOrDownBesideTheTitle)
{
    auto header = makeHeader (threeColumns);
    header->setSelectAllState (1);
    header->setSortState (1, 1);
    EXPECT_EQ (header->getSortField (1).getDirection(), 1);
    EXPECT_EQ (header->getSortField (2).getDirection(), 0);

    const auto image = oqtest::snapshotOver (*header, juce::Colours::black);
    oqtest::saveScreenshot (image, "table-header");

    auto& field = header->getSortField (1);
    const auto titleWidth = lookAndFeel->getLabelFont (field).getStringWidth ("NAME");
    // The title is centred in the field, so c is the x at which its text ends. The mark is looked
    // for in the 11 px wide strip that starts 4 px further right.
    const auto c = field.getX() + (titleWidth + field.getWidth()) / 2;
    const auto up = image.getClippedImage ({ c + 4, 0, 11, 24 });
    const auto mark = oqtest::boundsOfPixelsOtherThan (up, oq::Palette::surface);
    // The mark is 7 px high and centred in 24: whole-number division gives rows 8 up to, but not
    // including, 15.
    EXPECT_EQ (mark.getY(), (24 - 7) / 2);
    EXPECT_EQ (mark.getBottom(), (24 + 7) / 2);

    // Pointing up: the top row is narrower than the bottom row.
    const auto rowWidth = [&] (int y)
    {
        int n = 0;
        for (int x = 0; x < up.getWidth(); ++x)
            if (up.getPixelAt (x, y) != oq::Palette::surface)
                ++n;
        return n;
    };
    EXPECT_LT (rowWidth (mark.getY()), rowWidth (mark.getBottom() - 1));

    header->setSortState (1, 2);
    const auto down = oqtest::snapshotOver (*header, juce::Colours::black).getClippedImage ({ c + 4, 0, 11, 24 });
    EXPECT_NE (oqtest::countPixelsOtherThan (down, oq::Palette::surface), 0);

    header->setSortState (7, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (header->getSortField (i).getDirection(), 0) << "an index outside the columns clears all";

    // The sort state is set again first, so that the empty strip below comes from sorting being
    // off and not from a cleared direction.
    header->setSortState (1, 1);
    header->setSortable (false);
    const auto unsortable = oqtest::snapshotOver (*header, juce::Colours::black).getClippedImage ({ c + 4, 0, 11, 24 });
    EXPECT_EQ (oqtest::countPixelsOtherThan (unsortable, oq::Palette::surface), 0);
}

TEST_F (AdjustableTableHeaderTest, setColumnWidthsLaysOutWithoutNotifying)
{
    auto header = makeHeader (threeColumns);
    // The last width given is replaced by the rest, 400 - 20 - 40 - 100 = 240. Field 1 starts at
    // 20 + 40 + 1 = 61. Only dragging notifies, so code that sets widths does not hear its own
    // change.
    header->setColumnWidths ({ 40, 100, 100 });
    EXPECT_EQ (header->getColumnWidths(), (std::vector<int> { 40, 100, 240 }));
    EXPECT_EQ (header->getSortField (1).getBounds(), juce::Rectangle<int> (61, 0, 98, 24));
    EXPECT_EQ (listener.widthChanges, 0);
}
