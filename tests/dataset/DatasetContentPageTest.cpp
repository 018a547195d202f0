/*
 * Exercises the wizard's preset page with synthetic mouse events and compares it with the model
 * behind it. Control runs both ways: clicks on rows, column titles and the select-all box change
 * the model, and changes made on the model show in the title, the box, the row colours and the
 * NEXT button. Layout is checked in pixels, from the stacking of the rows to the column widths
 * shared by header and rows. A row index means the place on screen, so it names another preset
 * once the list is sorted.
 */
#include "dataset/WizardPageFixture.h"

namespace oqtest
{
namespace
{

class DatasetContentPageTest : public WizardPageFixture
{
protected:
    // Both accessors dereference what the wizard's set-up provides, so each test calls makeWizard
    // before anything else.
    oq::DatasetContentPage& page() { return wizard->getContentPage(); }
    oq::DatasetContentModel& model() { return builder->getContentModel(); }

    /** Releases the mouse on row index with modifiers, after a press at the same place. */
    void clickRow (size_t index, juce::ModifierKeys modifiers = {})
    {
        auto& row = *page().getRows()[index];
        const juce::Point<float> at (40.0f, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        // The release alone is enough, because a row acts on mouseUp. Press and release share one
        // position and the drag flag is false, which makes it a click; the left button is added to
        // whatever modifiers the caller passes.
        row.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                       modifiers.withFlags (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &row, &row, now, at, now, 1, false));
    }

    /** A click on the header's title of column: press and release without a move. */
    void clickColumnTitle (int column)
    {
        auto& header = page().getHeader();
        // The centre of the title keeps the press away from the column borders, where a press
        // begins a resize.
        const auto at = header.getSortField (column).getBounds().getCentre().toFloat();
        header.mouseDown (mouseEventAt (header, at, at, false));
        header.mouseUp (mouseEventAt (header, at, at, false));
    }

    /** The ids of the rows in the order the page shows them. */
    std::string rowIds()
    {
        std::string ids;

        // Read from the row components rather than from the model, so a page that failed to
        // reorder its rows after a sort would be noticed.
        for (const auto& row : page().getRows())
            ids += (ids.empty() ? "" : " ") + row->getPreset().getId().toStdString();

        return ids;
    }

    // A blank is added only once there is text, so leading empty ids would leave no trace. The
    // lists expected in these tests hold no empty ids.
    static std::string idsOf (const std::vector<std::shared_ptr<oq::Preset>>& presets)
    {
        std::string ids;

        for (const auto& preset : presets)
            ids += (ids.empty() ? "" : " ") + preset->getId().toStdString();

        return ids;
    }

    // One digit per column from left to right: 0 for not sorted, 1 for ascending, 2 for
    // descending. "200" means sorted by ID, descending.
    std::string sortMarks()
    {
        std::string marks;

        for (int column = 0; column < 3; ++column)
            marks += std::to_string (page().getHeader().getSortField (column).getDirection());

        return marks;
    }
};

TEST_F (DatasetContentPageTest, TitleSelectAllBoxAndNextFollowTheSelectedCount)
{
    makeWizard (11);
    auto& presets = model().getPresets();

    struct Case
    {
        int numSelected;
        const char* title;
        // 0 with nothing selected, 1 with everything selected, 2 for a part.
        int boxState;
        bool nextEnabled;
    };

    const Case cases[] = {
        { 11, "[1/4]: Select presets (11 selected)", 1, true },
        { 10, "[1/4]: Select presets (10 selected)", 2, true },
        { 9, "[1/4]: Select presets (9 selected)", 2, false },
        { 3, "[1/4]: Select presets (3 selected)", 2, false },
        { 0, "[1/4]: Select presets (0 selected)", 0, false },
    };

    for (const auto& c : cases)
    {
        // Selects the first numSelected rows and clears the rest, one by one and not exclusively.
        // The reference to the presets stays usable because nothing here sorts or reloads the
        // list.
        for (size_t i = 0; i < presets.size(); ++i)
            model().setPresetSelected (*presets[i], (int) i < c.numSelected, false);

        EXPECT_EQ (titleOf (page()), c.title);
        EXPECT_EQ (page().getHeader().getSelectAllBox().getState(), c.boxState) << c.numSelected;
        EXPECT_EQ (buttonOf (page(), "NEXT").isEnabled(), c.nextEnabled) << c.numSelected;
    }
}

TEST_F (DatasetContentPageTest, RowClicksBecomeTheModelsSelectionOperations)
{
    makeWizard (12);

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* selected;
    };

    // The steps share one wizard, and each starts from the selection the step before left, so
    // their order matters. In the last one, five rows are selected at first: the first toggle
    // selects all twelve and the second clears them. The click then selects p03, the title click
    // turns the list to descending, and the shift-click on index 3 covers p12 to p09. p03 remains
    // selected because a range clears nothing.
    const Step steps[] = {
        { "a click on a selected row clears it", [this] { clickRow (0); },
          "p02 p03 p04 p05 p06 p07 p08 p09 p10 p11 p12" },
        { "a click on a cleared row selects it", [this] { clickRow (0); },
          "p01 p02 p03 p04 p05 p06 p07 p08 p09 p10 p11 p12" },
        { "ctrl-click on a cleared row selects only it", [this] { clickRow (4); clickRow (4, juce::ModifierKeys::ctrlModifier); },
          "p05" },
        { "ctrl-click on the only selected row leaves nothing", [this] { clickRow (4, juce::ModifierKeys::ctrlModifier); },
          "" },
        { "shift-click selects from the row clicked last", [this] { clickRow (2); clickRow (6, juce::ModifierKeys::shiftModifier); },
          "p03 p04 p05 p06 p07" },
        { "shift-click right after a sort starts at the first row",
          [this] { model().toggleSelectAll(); model().toggleSelectAll(); clickRow (2); clickColumnTitle (0); clickRow (3, juce::ModifierKeys::shiftModifier); },
          "p12 p11 p10 p09 p03" },
    };

    for (const auto& step : steps)
    {
        step.action();
        EXPECT_EQ (idsOf (model().getSelectedPresets()), step.selected) << step.what;
    }
}

TEST_F (DatasetContentPageTest, HeaderClicksSortAndToggleEverything)
{
    makeWizard (12);

    // The list is loaded in ascending ID order, so the first click on that title already flips it.
    clickColumnTitle (0);
    EXPECT_EQ (sortMarks(), "200") << "ID descending";
    EXPECT_EQ (rowIds(), "p12 p11 p10 p09 p08 p07 p06 p05 p04 p03 p02 p01");

    clickColumnTitle (2);
    EXPECT_EQ (sortMarks(), "001") << "AUTHOR ascending";
    // Just the two ends are checked, since the order among rows with the same author is not
    // settled by this sort.
    EXPECT_EQ (page().getRows().front()->getPreset().getAuthor(), "Ann");
    EXPECT_EQ (page().getRows().back()->getPreset().getAuthor(), "Bo");

    clickColumnTitle (1);
    EXPECT_EQ (sortMarks(), "010") << "NAME ascending, natural order";
    EXPECT_EQ (rowIds(), "p01 p02 p03 p04 p05 p06 p07 p08 p09 p10 p11 p12");

    ASSERT_TRUE (click (page().getHeader().getSelectAllBox()));
    EXPECT_EQ (model().getNumSelected(), 0);
    EXPECT_EQ (page().getHeader().getSelectAllBox().getState(), 0);

    ASSERT_TRUE (click (page().getHeader().getSelectAllBox()));
    EXPECT_EQ (model().getNumSelected(), 12);
    EXPECT_EQ (page().getHeader().getSelectAllBox().getState(), 1);
}

TEST_F (DatasetContentPageTest, RowsFollowTheirPresetsAndStackUnderTheHeader)
{
    makeWizard (12);
    const auto& rows = page().getRows();
    ASSERT_EQ (rows.size(), 12u);

    const auto viewportWidth = page().getViewport().getWidth();

    // Rows are 20 high with a gap of 2, so row 1 starts at 22 and row 11 at 242. 12 pixels stay
    // free at the right.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i]->getBounds(), juce::Rectangle<int> (0, 22 * (int) i, viewportWidth - 12, 20)) << i;

    auto* list = page().getViewport().getViewedComponent();
    ASSERT_NE (list, nullptr);
    // The last row has no gap below it: 12 times 22 less 2 gives 262.
    EXPECT_EQ (list->getHeight(), 22 * 12 - 2);
    EXPECT_EQ (page().getHeader().getBounds(), juce::Rectangle<int> (0, 36, page().getWidth(), 20));
    // The header ends at 36 + 20 = 56, and the same gap of 2 follows.
    EXPECT_EQ (page().getViewport().getY(), 58);

    auto& row = *rows[0];
    const auto selectedColour = lookAndFeel.findColour (oq::OqLookAndFeel::presetSelectedTextColourId);
    const auto plainColour = lookAndFeel.findColour (oq::OqLookAndFeel::presetTextColourId);

    EXPECT_EQ (row.getSelector().getState(), 1);
    EXPECT_EQ (row.getColumnLabel (1).findColour (juce::Label::textColourId), selectedColour);

    // Changed through the model and not by a click, so the box and the colours below show that the
    // row listens to its preset.
    model().setPresetSelected (row.getPreset(), false, false);
    EXPECT_EQ (row.getSelector().getState(), 0);

    for (int column = 0; column < 3; ++column)
    {
        EXPECT_EQ (row.getColumnLabel (column).findColour (juce::Label::textColourId), plainColour) << column;
        EXPECT_EQ (row.getColumnLabel (column).getFont().getHeight(),
                   lookAndFeel.getRegularFont().withPointHeight (11.0f).getHeight()) << column;
    }

    // A release that ends a drag is no click.
    const juce::Point<float> from (40.0f, 10.0f), to (40.0f, 60.0f);
    row.mouseUp (mouseEventAt (row, to, from, true));
    // The preset was cleared above, so a release taken for a click would have selected it again.
    EXPECT_FALSE (row.getPreset().isSelected());

    auto& scrollBar = page().getViewport().getVerticalScrollBar();
    EXPECT_EQ (scrollBar.findColour (juce::ScrollBar::backgroundColourId),
               lookAndFeel.findColour (oq::OqLookAndFeel::listScrollBarColourId));
    EXPECT_EQ (scrollBar.findColour (juce::ScrollBar::thumbColourId),
               lookAndFeel.findColour (oq::OqLookAndFeel::headerTextColourId));
    EXPECT_EQ (labelOf (page(), "title").findColour (juce::Label::textColourId),
               lookAndFeel.findColour (oq::OqLookAndFeel::headerTextColourId));
}

TEST_F (DatasetContentPageTest, ColumnsAreFittedToThePageAndRowLabelsToTheColumns)
{
    makeWizard (12);
    auto& header = page().getHeader();
    const auto widths = header.getColumnWidths();
    const auto minimums = header.getMinimumColumnWidths();
    const auto pageWidth = page().getWidth();

    ASSERT_EQ (widths.size(), 3u);
    // The width each column would like: the largest of the header's minimum and what any row
    // prefers.
    std::array<int, 3> widest { minimums[0], minimums[1], minimums[2] };

    for (const auto& row : page().getRows())
        for (size_t column = 0; column < 3; ++column)
            widest[column] = juce::jmax (widest[column], row->getPreferredColumnWidths()[column]);

    // ID gets its full wish, NAME is first limited to three quarters of the rest, and AUTHOR takes
    // what it needs of the remainder. With a page of 800 and wishes of 40, 700 and 300, NAME is
    // limited to 570 and AUTHOR gets 190. If AUTHOR wished for only 100, NAME would end up with
    // 660, since it receives whatever is left over.
    const auto nameCandidate = juce::jmin (widest[1], 3 * (pageWidth - widest[0]) / 4);
    const auto author = juce::jmin (widest[2], pageWidth - widest[0] - nameCandidate);

    // The header's last column gives up the select-all box's 20 px.
    EXPECT_EQ (widths, (std::vector<int> { widest[0], pageWidth - widest[0] - author, author - 20 }));

    // A row lays its labels out along the header's borders, with half the gap inside each.
    auto& row = *page().getRows()[0];
    // The columns start after the 20 pixels of the selector, so their borders lie at 20, 50 and
    // 180. Each label begins 1 pixel after its border and ends 1 before the next, hence 21 with a
    // width of 28. The last label ignores its given width and runs to the edge of the row.
    row.setColumnWidths (30, 130, 130);
    EXPECT_EQ (row.getSelector().getBounds(), juce::Rectangle<int> (0, 0, 19, 20));
    EXPECT_EQ (row.getColumnLabel (0).getBounds(), juce::Rectangle<int> (21, 0, 28, 20));
    EXPECT_EQ (row.getColumnLabel (1).getBounds(), juce::Rectangle<int> (51, 0, 128, 20));
    EXPECT_EQ (row.getColumnLabel (2).getBounds(), juce::Rectangle<int> (181, 0, row.getWidth() - 181, 20));

    // A drag on the header reaches the rows.
    const auto border = (float) header.getBorderPosition (0);
    const juce::Point<float> from (border, 10.0f), to (border + 30.0f, 10.0f);
    header.mouseDown (mouseEventAt (header, from, from, false));
    header.mouseDrag (mouseEventAt (header, to, from, true));
    header.mouseUp (mouseEventAt (header, to, from, true));

    EXPECT_EQ (header.getColumnWidths()[0], widths[0] + 30);
    // Checked on a row that the direct setColumnWidths call above did not touch. The 2 is the gap
    // taken off inside the column.
    EXPECT_EQ (page().getRows()[3]->getColumnLabel (0).getWidth(), widths[0] + 30 - 2);
}

TEST_F (DatasetContentPageTest, ExitAndNextMoveTheWizard)
{
    makeWizard (12);

    ASSERT_TRUE (click (buttonOf (page(), "NEXT")));
    EXPECT_EQ (builder->getStep(), 1);
    saveShot ("dataset-info-page-empty");

    // Goes back to the first page, because NEXT above left the wizard on the second.
    builder->previousStep();
    saveShot ("dataset-content-page");

    // Set beforehand so that the switch to chat made by EXIT is visible.
    server->setViewMode (oq::ViewMode::datasets);
    ASSERT_TRUE (click (buttonOf (page(), "EXIT")));
    EXPECT_EQ (server->getViewMode(), oq::ViewMode::chat);
}

} // namespace
} // namespace oqtest
