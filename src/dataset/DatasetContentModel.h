#pragma once

#include "assistant/OrderedListenerList.h"
#include "dataset/DatasetBuilderStepModel.h"
#include "dataset/Preset.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace oq
{

/** Step 0 of the dataset wizard: the host's presets in display order, which of them the
    user chose, and the column the list is sorted by. At least 10 chosen presets let the
    wizard go on. Message thread.
*/
class DatasetContentModel : public DatasetBuilderStepModel
{
public:
    /** Told of every change; listeners re-read the model. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetsLoaded() = 0;
        virtual void presetsSorted() = 0;
        virtual void selectionChanged() = 0;
    };

    /** The fewest chosen presets a dataset needs. */
    static constexpr int minimumSelectedPresets = 10;

    /** Empty list, nothing selected, sorted by ID ascending. loadPreset is kept only. */
    DatasetContentModel (DatasetBuilder& owner,
                         std::function<juce::var()> getPresetList,
                         std::function<void (const juce::String&)> loadPreset);

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

    const std::vector<std::shared_ptr<Preset>>& getPresets() const { return presets; }

    /** The selected presets in display order. */
    std::vector<std::shared_ptr<Preset>> getSelectedPresets() const;

    int getNumSelected() const { return selectedCount; }

    /** The ids that more than one preset of the list holds: loading one of them could
        load either preset. */
    std::unordered_set<juce::String> getRepeatedIds() const;

    /** Selects or clears preset; exclusive first clears every preset. Selecting makes
        the preset the anchor of range selections. */
    void setPresetSelected (Preset& preset, bool selected, bool exclusive);

    /** Selects every preset between the anchor (the first row without one) and preset;
        nothing is cleared and the anchor stays. */
    void selectRangeTo (Preset& preset);

    /** Clears all when all are selected, otherwise selects all. */
    void toggleSelectAll();

    /** Sorts by column (0 ID, 1 NAME, 2 AUTHOR); the same column again flips the
        direction, another one sorts ascending. */
    void sortBy (int column);

    int getSortColumn() const { return sortColumn; }
    bool isSortDescending() const { return sortDescending; }

    /** "ID", "NAME" or "AUTHOR"; empty for another column. */
    static juce::String getColumnName (int column);

    /** Reads the host's preset list, keeping the choice of presets that are still
        there, and sorts it. */
    void loadPresets();

    /** Selects every preset. */
    void reset() override;

    /** At least minimumSelectedPresets are selected. */
    bool canProceed() const override;

private:
    void sortPresets();
    void setAllSelected (bool selected);
    void notify (void (Listener::*method)());

    std::function<juce::var()> getPresetList;
    std::function<void (const juce::String&)> loadPreset;
    std::vector<std::shared_ptr<Preset>> presets;
    int selectedCount = 0;
    juce::String anchorId;
    int sortColumn = 0;
    bool sortDescending = false;
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DatasetContentModel)
};

} // namespace oq
