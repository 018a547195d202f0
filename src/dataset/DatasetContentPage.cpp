/*
 * Turns clicks on the header, rows and buttons into calls on the model and updates itself from the
 * model's notifications. A load or sort rebuilds the rows, while a selection change only refreshes
 * the title, the next button and the header. Header and rows share their column widths: fitColumns
 * computes them from the contents after each layout, and columnWidthsChanged passes the header's
 * own changes on to the rows.
 */
#include "dataset/DatasetContentPage.h"

#include "dataset/WizardPageLayout.h"
#include "window/OqLookAndFeel.h"

namespace oq
{

namespace
{
    constexpr int columnGap = 2;
    constexpr int rowPitch = 22;
    constexpr int rowHeight = 20;
    constexpr int rowInset = 12;

    std::vector<AdjustableTableHeader::Column> makeColumns()
    {
        // The order matters: a column's index is what the model sorts by and the slot its width
        // takes in giveRowsWidths.
        return { { false, 30, DatasetContentModel::getColumnName (0) },
                 { false, 130, DatasetContentModel::getColumnName (1) },
                 { false, 130, DatasetContentModel::getColumnName (2) } };
    }
}

DatasetContentPage::DatasetContentPage (DatasetContentModel& modelToShow)
    : model (modelToShow),
      header (makeColumns(), columnGap)
{
    setWantsKeyboardFocus (true);

    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    header.addListener (this);
    addAndMakeVisible (header);

    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (10);
    addAndMakeVisible (viewport);

    for (auto* button : { &exitButton, &nextButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    applyLook();
    model.addListener (this);
    // Presets loaded before the page existed sent it no notification, so the first rows are built
    // here.
    rebuildRows();
}

DatasetContentPage::~DatasetContentPage()
{
    model.removeListener (this);
}

void DatasetContentPage::resized()
{
    const WizardPageLayout layout (getLocalBounds());
    auto body = layout.body;

    title.setBounds (layout.title);
    header.setBounds (body.removeFromTop (rowHeight));
    body.removeFromTop (2);
    viewport.setBounds (body);
    exitButton.setBounds (layout.leftButton());
    nextButton.setBounds (layout.forwardButton());

    layoutRows();
    fitColumns();
}

void DatasetContentPage::lookAndFeelChanged()
{
    applyLook();
    fitColumns();
}

void DatasetContentPage::applyLook()
{
    if (dynamic_cast<OqLookAndFeel*> (&getLookAndFeel()) != nullptr)
    {
        title.setColour (juce::Label::textColourId, findColour (OqLookAndFeel::headerTextColourId));
        auto& scrollBar = viewport.getVerticalScrollBar();
        scrollBar.setColour (juce::ScrollBar::backgroundColourId, findColour (OqLookAndFeel::listScrollBarColourId));
        scrollBar.setColour (juce::ScrollBar::thumbColourId, findColour (OqLookAndFeel::headerTextColourId));
    }
}

void DatasetContentPage::presetsLoaded()
{
    rebuildRows();
}

void DatasetContentPage::presetsSorted()
{
    rebuildRows();
}

void DatasetContentPage::selectionChanged()
{
    refresh();
}

void DatasetContentPage::selectAllClicked (AdjustableTableHeader&)
{
    model.toggleSelectAll();
}

void DatasetContentPage::sortFieldClicked (AdjustableTableHeader&, int columnIndex)
{
    model.sortBy (columnIndex);
}

void DatasetContentPage::columnWidthsChanged (AdjustableTableHeader&)
{
    giveRowsWidths (header.getColumnWidths());
}

void DatasetContentPage::presetClicked (PresetComponent& row, juce::ModifierKeys modifiers)
{
    auto& preset = row.getPreset();

    // Shift wins over the command key. A plain click toggles one preset; with the command key
    // every preset is cleared first, so on a selected preset it leaves nothing selected.
    if (modifiers.isShiftDown())
        model.selectRangeTo (preset);
    else
        model.setPresetSelected (preset, ! preset.isSelected(), modifiers.isCommandDown());
}

void DatasetContentPage::buttonClicked (juce::Button* button)
{
    if (button == &exitButton)
        model.cancel();
    else if (button == &nextButton && model.canProceed())
        model.nextStep();
}

void DatasetContentPage::rebuildRows()
{
    rows.clear();

    for (const auto& preset : model.getPresets())
    {
        auto row = std::make_unique<PresetComponent> (preset, columnGap);
        row->addListener (this);
        list.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    giveRowsWidths (header.getColumnWidths());
    // Places the new rows, then fits the columns to their contents, which replaces widths set
    // through the header before.
    resized();
    refresh();
}

void DatasetContentPage::refresh()
{
    const auto numSelected = model.getNumSelected();
    const auto numPresets = (int) model.getPresets().size();

    nextButton.setEnabled (model.canProceed());
    title.setText (makeWizardTitle (1, ": Select presets (" + juce::String (numSelected) + " selected)"),
                   juce::dontSendNotification);
    header.setSortState (model.getSortColumn(), model.isSortDescending() ? 2 : 1);
    // 0 is none, 1 some and 2 all. Testing for none first gives an empty list 0 rather than 2.
    header.setSelectAllState (numSelected == 0 ? 0 : (numSelected == numPresets ? 2 : 1));
}

void DatasetContentPage::layoutRows()
{
    const auto width = viewport.getWidth();

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, rowPitch * (int) i, width - rowInset, rowHeight);

    // Five rows make the list 4 * 22 + 20 = 108 pixels high, with no gap after the last.
    list.setSize (width, rows.empty() ? 0 : rows.back()->getBottom());
}

void DatasetContentPage::fitColumns()
{
    const auto minimums = header.getMinimumColumnWidths();
    std::array<int, 3> widest { minimums[0], minimums[1], minimums[2] };

    for (auto& row : rows)
    {
        const auto preferred = row->getPreferredColumnWidths();

        for (size_t column = 0; column < widest.size(); ++column)
            widest[column] = juce::jmax (widest[column], preferred[column]);
    }

    const auto pageWidth = getWidth();
    const auto idWidth = widest[0];
    // ID gets its full width, and NAME is first limited to three quarters of the rest so that
    // AUTHOR keeps a share. On a 400 pixel page with widest 40, 300 and 120, NAME is capped at 270
    // and AUTHOR gets 90. With 40, 100 and 80, AUTHOR keeps 80 and NAME grows to 280, so the three
    // widths add up to the page width.
    const auto nameCandidate = juce::jmin (widest[1], 3 * (pageWidth - idWidth) / 4);
    const auto authorWidth = juce::jmin (widest[2], pageWidth - idWidth - nameCandidate);
    const std::vector<int> widths { idWidth, pageWidth - idWidth - authorWidth, authorWidth };

    header.setColumnWidths (widths);
    giveRowsWidths (widths);
}

void DatasetContentPage::giveRowsWidths (const std::vector<int>& widths)
{
    for (auto& row : rows)
        row->setColumnWidths (widths[0], widths[1], widths[2]);
}

} // namespace oq
