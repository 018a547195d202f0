/*
 * Drives the preset list model through loading, selecting, ranges, sorting and reloading, and
 * checks the ids, counts and notifications that come out. Models taken from a builder start with
 * every preset selected, while those from modelOf start with none and can be given another list
 * between loads. Ids are compared as one blank-joined string in display order, so a single
 * comparison covers both membership and order. The recorder is emptied by take(), so each expected
 * string holds just the notifications since the take() before it.
 */
#include "dataset/DatasetFixture.h"

namespace
{
using namespace oqtest;

class DatasetContentModelTest : public DatasetFixture
{
protected:
    /** A model of its own over list, loaded and with nothing selected. */
    std::unique_ptr<oq::DatasetContentModel> modelOf (const std::string& list)
    {
        auto& s = server != nullptr ? *server : makeServer();
        presetList = list;
        // The loader reads presetList when it is called, not when the model is made, so a test can
        // assign new text and call loadPresets() again. It captures the fixture, which therefore
        // has to outlive the model.
        auto model = std::make_unique<oq::DatasetContentModel> (
            s.getDatasetBuilder(), [this] { return json (presetList); }, [] (const juce::String&) {});
        model->loadPresets();
        return model;
    }

    // The index is a place in display order, so after a sort the same index names another preset.
    // It is not range-checked.
    static oq::Preset& row (oq::DatasetContentModel& model, size_t index) { return *model.getPresets()[index]; }

    std::string presetList;
};

TEST_F (DatasetContentModelTest, aPresetListThatIsNoArrayGivesAnEmptyList)
{
    // The last text, 100000 nested brackets, is well formed and would be an array of one element
    // if it were parsed to the end. The empty list expected for it means that such depth is
    // refused like the broken texts.
    for (const auto& list : std::vector<std::optional<std::string>> { std::nullopt, "{}", R"("x")", "null", "not json", "[",
                                                                    std::string (100000, '[') + std::string (100000, ']') })
    {
        auto& builder = makeBuilderWithList (list);
        auto& content = builder.getContentModel();

        EXPECT_TRUE (content.getPresets().empty()) << list.value_or ("(null)").substr (0, 20);
        EXPECT_FALSE (content.canProceed());
        // Each round makes a server for its own list, so the present one is released first.
        releaseServer();
    }

    // Counted after the last release: strings handed over for unusable lists have to be given back
    // too.
    EXPECT_EQ (oqhost::HostStrings::outstanding(), 0);
}

TEST_F (DatasetContentModelTest, elementsThatAreNoObjectsStayInTheListAsEmptySelectablePresets)
{
    auto& content = makeBuilderWithList (R"([{"id": "b"}, "garbage", 7, {"id": "a"}])").getContentModel();

    ASSERT_EQ (content.getPresets().size(), 4u);
    EXPECT_EQ (content.getNumSelected(), 4);
    // idsOf puts a blank before every element but the first, so "a", "b" and two empty ids give "a
    // b" plus two trailing blanks.
    EXPECT_EQ (idsOf (content.getPresets()), "a b  ") << "sorted by ID: empty ids last";
}

TEST_F (DatasetContentModelTest, theSelectionNeedsTenPresets)
{
    auto& content = makeBuilder (11).getContentModel();
    EXPECT_TRUE (content.canProceed());

    // Eleven are selected to begin with. Clearing one leaves exactly ten, the lowest count that
    // may proceed; clearing the next leaves nine.
    content.setPresetSelected (row (content, 0), false, false);
    EXPECT_EQ (content.getNumSelected(), 10);
    EXPECT_TRUE (content.canProceed());

    content.setPresetSelected (row (content, 1), false, false);
    EXPECT_EQ (content.getNumSelected(), 9);
    EXPECT_FALSE (content.canProceed());
}

TEST_F (DatasetContentModelTest, toggleSelectAllClearsAFullSelectionAndOtherwiseSelectsAll)
{
    auto& content = makeBuilder (12).getContentModel();
    DatasetRecorder recorder;
    content.addListener (&recorder);

    content.toggleSelectAll();
    EXPECT_EQ (content.getNumSelected(), 0);
    EXPECT_EQ (selectedIds (content), "");

    // One selected row of twelve is not a full selection, so the toggle that follows selects all
    // instead of clearing.
    content.setPresetSelected (row (content, 4), true, false);
    content.toggleSelectAll();
    EXPECT_EQ (content.getNumSelected(), 12);
    EXPECT_EQ (content.getSelectedPresets().size(), 12u);
    // One notification for each of the three calls, however many rows a call changed.
    EXPECT_EQ (recorder.take(), "selection selection selection");

    content.removeListener (&recorder);
}

TEST_F (DatasetContentModelTest, singleSelectionsSetTheAnchorAndExclusiveOnesClearTheRestFirst)
{
    auto model = modelOf (presetListJson (5));
    auto& m = *model;
    DatasetRecorder recorder;
    m.addListener (&recorder);

    m.setPresetSelected (row (m, 2), true, false);
    EXPECT_EQ (selectedIds (m), "p03");
    EXPECT_EQ (recorder.take(), "selection");

    m.setPresetSelected (row (m, 2), true, false);
    EXPECT_EQ (recorder.take(), "") << "no change, no notification";

    // An exclusive selection notifies twice: once for clearing the third row, once for selecting
    // the fifth.
    m.setPresetSelected (row (m, 4), true, true);
    EXPECT_EQ (selectedIds (m), "p05");
    EXPECT_EQ (m.getNumSelected(), 1);
    EXPECT_EQ (recorder.take(), "selection selection");

    // Ctrl-click on the only selected row: nothing is left.
    m.setPresetSelected (row (m, 4), false, true);
    EXPECT_EQ (selectedIds (m), "");
    EXPECT_EQ (m.getNumSelected(), 0);
    // One notification instead of two, because one of the two steps, clearing and setting, finds
    // nothing to change.
    EXPECT_EQ (recorder.take(), "selection");

    m.removeListener (&recorder);
}

TEST_F (DatasetContentModelTest, rangesRunFromTheAnchorAndNeverClearAnything)
{
    auto model = modelOf (presetListJson (8));
    auto& m = *model;
    DatasetRecorder recorder;
    m.addListener (&recorder);

    m.setPresetSelected (row (m, 2), true, false);
    // The range covers the anchor at index 2 up to index 6, both ends included, which is p03 to
    // p07. The next range runs backwards from the same anchor and adds p01 and p02 without
    // clearing p04 to p07.
    m.selectRangeTo (row (m, 6));
    EXPECT_EQ (selectedIds (m), "p03 p04 p05 p06 p07");

    // The anchor stays on the third row.
    m.selectRangeTo (row (m, 0));
    EXPECT_EQ (selectedIds (m), "p01 p02 p03 p04 p05 p06 p07");
    EXPECT_EQ (m.getNumSelected(), 7);

    // Clearing the anchor row clears the anchor: the next range starts at the first row.
    m.setPresetSelected (row (m, 2), false, false);
    m.setPresetSelected (row (m, 0), false, false);
    m.selectRangeTo (row (m, 1));
    // p03 stays cleared. Had the third row still been the anchor, the range to the second row
    // would have selected it again.
    EXPECT_EQ (selectedIds (m), "p01 p02 p04 p05 p06 p07");
    EXPECT_EQ (m.getNumSelected(), 6);

    recorder.take();
    m.selectRangeTo (row (m, 1));
    EXPECT_EQ (recorder.take(), "selection") << "told also when nothing changed";

    oq::Preset stranger (json (R"({"id": "zz"})"));
    m.selectRangeTo (stranger);
    EXPECT_EQ (recorder.take(), "") << "a preset that is not listed";

    m.removeListener (&recorder);
}

TEST_F (DatasetContentModelTest, aRangeAfterASortStartsAtTheFirstRow)
{
    auto model = modelOf (presetListJson (6));
    auto& m = *model;

    m.setPresetSelected (row (m, 4), true, false);
    m.sortBy (0);
    ASSERT_EQ (row (m, 0).getId(), "p06");
    // Before the sort the anchor was p05, which descending order puts at index 1. A kept anchor
    // would give just p05 and p04; starting at the first row adds p06.
    m.selectRangeTo (row (m, 2));

    EXPECT_EQ (selectedIds (m), "p06 p05 p04");
}

TEST_F (DatasetContentModelTest, anAnchorThatIsNotListedCountsAsTheLastRow)
{
    auto model = modelOf (presetListJson (5));
    auto& m = *model;
    oq::Preset stranger (json (R"({"id": "zz"})"));

    // The stranger becomes the anchor although the list does not hold it. The range then runs from
    // the last row, index 4, back to index 2.
    m.setPresetSelected (stranger, true, false);
    m.selectRangeTo (row (m, 2));

    EXPECT_EQ (selectedIds (m), "p03 p04 p05");
}

TEST_F (DatasetContentModelTest, sortingOrdersNaturallyWithoutCaseAndPutsEmptyKeysLastAscending)
{
    auto model = modelOf ("[" + presetJson ("3", "pad 10", "cy") + ", " + presetJson ("10", "", "Bo") + ", "
                          + presetJson ("2", "Pad 2", "") + ", " + presetJson ("", "Bass", "al") + "]");
    auto& m = *model;
    DatasetRecorder recorder;
    m.addListener (&recorder);

    struct Case
    {
        int column;
        int expectedColumn;
        bool descending;
        const char* order;
    };

    // The cases share one model and depend on their order, since each starts from the column and
    // direction the case before left. An empty id that comes first shows as a leading blank, as in
    // " 10 3 2". Numbers inside the text compare by value, so "Pad 2" precedes "pad 10" whatever
    // the case of the letters.
    const Case cases[] = {
        { 0, 0, true, " 10 3 2" },  // loaded ascending by ID; the same column flips
        { 0, 0, false, "2 3 10 " },
        { 1, 1, false, " 2 3 10" },  // Bass, Pad 2, pad 10, then the empty name
        { 1, 1, true, "10 3 2 " },   // the empty name first
        { 2, 2, false, " 10 3 2" },  // al, Bo, cy, then the empty author
        { 1, 1, false, " 2 3 10" },  // another column sorts ascending
    };

    for (const auto& c : cases)
    {
        m.sortBy (c.column);
        EXPECT_EQ (m.getSortColumn(), c.expectedColumn);
        EXPECT_EQ (m.isSortDescending(), c.descending);
        EXPECT_EQ (idsOf (m.getPresets()), c.order) << c.column << (c.descending ? " descending" : " ascending");
        EXPECT_EQ (recorder.take(), "sorted");
    }

    m.removeListener (&recorder);
}

TEST_F (DatasetContentModelTest, aReloadKeepsTheChoiceOfPresetsStillThereAndKeepsTheSortOrder)
{
    auto model = modelOf (presetListJson (4));
    auto& m = *model;
    m.sortBy (0);
    m.setPresetSelected (row (m, 0), true, false); // p04
    m.setPresetSelected (row (m, 3), true, false); // p01

    DatasetRecorder recorder;
    m.addListener (&recorder);
    // The names differ from those of the first load, so a choice that survives is recognised by
    // id. p09 is new and stays unselected, and p02 and p03 drop out.
    presetList = "[" + presetJson ("p01", "One") + ", " + presetJson ("p09", "Nine") + ", " + presetJson ("p04", "Four") + "]";
    m.loadPresets();

    EXPECT_EQ (idsOf (m.getPresets()), "p09 p04 p01");
    EXPECT_EQ (selectedIds (m), "p04 p01");
    EXPECT_EQ (m.getNumSelected(), 2);
    EXPECT_EQ (recorder.take(), "loaded selection sorted");

    // The anchor went with the reload: a range starts at the first row.
    m.selectRangeTo (row (m, 1));
    // The last anchor was p01, now the third row. A kept anchor would have left p09 out.
    EXPECT_EQ (selectedIds (m), "p09 p04 p01");

    m.removeListener (&recorder);
}

TEST_F (DatasetContentModelTest, resetSelectsEveryPresetWithoutReloading)
{
    auto& builder = makeBuilder (10);
    auto& content = builder.getContentModel();
    content.toggleSelectAll();
    // The host's list now differs from the loaded one, so a reload inside reset() would show as
    // three presets instead of ten.
    client.setPresetList (presetListJson (3));

    DatasetRecorder recorder;
    content.addListener (&recorder);
    content.reset();

    EXPECT_EQ (content.getNumSelected(), 10);
    EXPECT_EQ (content.getPresets().size(), 10u);
    EXPECT_EQ (recorder.take(), "selection");
    content.removeListener (&recorder);
}

TEST_F (DatasetContentModelTest, columnNames)
{
    EXPECT_EQ (oq::DatasetContentModel::getColumnName (0), "ID");
    EXPECT_EQ (oq::DatasetContentModel::getColumnName (1), "NAME");
    EXPECT_EQ (oq::DatasetContentModel::getColumnName (2), "AUTHOR");
    // A column number past the last one gives an empty name.
    EXPECT_EQ (oq::DatasetContentModel::getColumnName (3), "");
}

} // namespace
