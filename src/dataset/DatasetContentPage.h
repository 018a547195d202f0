#pragma once

#include "dataset/DatasetContentModel.h"
#include "dataset/PresetComponent.h"
#include "window/AdjustableTableHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace oq
{

/** Step 1 of 4 of the dataset wizard: the host's presets as rows under a sortable table
    header with a select-all box. Clicks on rows and on the header become the model's
    selection and sort operations; NEXT is enabled once enough presets are chosen.
    Message thread; the model must outlive the page.
*/
class DatasetContentPage : public juce::Component,
                           private DatasetContentModel::Listener,
                           private AdjustableTableHeader::Listener,
                           private PresetComponent::Listener,
                           private juce::Button::Listener
{
public:
    explicit DatasetContentPage (DatasetContentModel& model);
    ~DatasetContentPage() override;

    AdjustableTableHeader& getHeader() noexcept { return header; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    const std::vector<std::unique_ptr<PresetComponent>>& getRows() const noexcept { return rows; }

    void resized() override;
    void lookAndFeelChanged() override;

private:
    void presetsLoaded() override;
    void presetsSorted() override;
    void selectionChanged() override;

    void selectAllClicked (AdjustableTableHeader&) override;
    void sortFieldClicked (AdjustableTableHeader&, int columnIndex) override;
    void columnWidthsChanged (AdjustableTableHeader&) override;

    void presetClicked (PresetComponent& row, juce::ModifierKeys modifiers) override;
    void buttonClicked (juce::Button* button) override;

    void applyLook();
    void rebuildRows();
    void refresh();
    void layoutRows();
    void fitColumns();
    void giveRowsWidths (const std::vector<int>& widths);

    DatasetContentModel& model;
    juce::Label title { "title" };
    AdjustableTableHeader header;
    juce::Component list;
    juce::Viewport viewport;
    juce::TextButton exitButton { "EXIT" }, nextButton { "NEXT" };
    std::vector<std::unique_ptr<PresetComponent>> rows;

    JUCE_DECLARE_NON_COPYABLE (DatasetContentPage)
};

} // namespace oq
