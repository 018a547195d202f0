/*
 * Keeps the preset list, its sort order and its selection, and tells listeners after changes so
 * that they read the model again. The selection lives in the presets' own flags; selectedCount
 * mirrors those flags and has to be adjusted wherever one is set, because canProceed and
 * toggleSelectAll look at the count alone. anchorId remembers a preset by id rather than by row,
 * and sorting, loading and selecting or clearing all reset it.
 */
#include "dataset/DatasetContentModel.h"

#include <algorithm>

namespace oq
{

namespace
{
    const juce::String& sortKey (const Preset& preset, int column)
    {
        switch (column)
        {
            case 1:  return preset.getName();
            case 2:  return preset.getAuthor();
            default: return preset.getId();
        }
    }

    // Empty keys go last ascending and first descending; the rest compare naturally
    // (digit runs by value) without regard to case.
    bool comesBefore (const juce::String& a, const juce::String& b, bool descending)
    {
        // When exactly one key is empty, that alone decides. Two empty keys compare as 0 below, so
        // neither comes first, which std::sort requires of equal elements. Ascending, "Pad 2"
        // precedes "Pad 10" because 2 is less than 10.
        if (a.isEmpty() != b.isEmpty())
            return descending ? a.isEmpty() : b.isEmpty();

        const auto order = a.compareNatural (b, false);
        return descending ? order > 0 : order < 0;
    }

    using PresetList = std::vector<std::shared_ptr<Preset>>;

    /** The position of the first preset with id (exact text), or the list's size. */
    size_t indexOf (const PresetList& presets, const juce::String& id)
    {
        const auto found = std::find_if (presets.begin(), presets.end(), [&id] (const auto& p) { return p->getId() == id; });
        return (size_t) std::distance (presets.begin(), found);
    }
} // namespace

DatasetContentModel::DatasetContentModel (DatasetBuilder& owner,
                                          std::function<juce::var()> presetList,
                                          std::function<void (const juce::String&)> load)
    : DatasetBuilderStepModel (owner),
      getPresetList (std::move (presetList)),
      loadPreset (std::move (load))
{
}

void DatasetContentModel::addListener (Listener* listener)
{
    listeners.add (listener);
}

void DatasetContentModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void DatasetContentModel::notify (void (Listener::*method)())
{
    listeners.call ([method] (Listener& l) { (l.*method)(); });
}

std::vector<std::shared_ptr<Preset>> DatasetContentModel::getSelectedPresets() const
{
    std::vector<std::shared_ptr<Preset>> selected;
    std::copy_if (presets.begin(), presets.end(), std::back_inserter (selected),
                  [] (const auto& p) { return p->isSelected(); });
    return selected;
}

std::unordered_set<juce::String> DatasetContentModel::getRepeatedIds() const
{
    // insert reports false for an id already seen, so the ids a, b, a, a give just a. An empty id
    // shared by several presets is reported too.
    std::unordered_set<juce::String> seen, repeated;

    for (const auto& p : presets)
        if (! seen.insert (p->getId()).second)
            repeated.insert (p->getId());

    return repeated;
}

void DatasetContentModel::setPresetSelected (Preset& preset, bool selected, bool exclusive)
{
    if (exclusive)
    {
        for (auto& p : presets)
            p->setSelected (false);

        selectedCount = 0;
        anchorId = {};
        notify (&Listener::selectionChanged);
    }

    // After an exclusive clear this compares with the cleared flag: clearing a preset that way
    // ends here, and selectedCount stays 0 instead of dropping to -1.
    if (preset.isSelected() == selected)
        return;

    preset.setSelected (selected);

    if (selected)
    {
        ++selectedCount;
        anchorId = preset.getId();
    }
    else
    {
        --selectedCount;

        if (anchorId == preset.getId())
            anchorId = {};
    }

    notify (&Listener::selectionChanged);
}

void DatasetContentModel::selectRangeTo (Preset& preset)
{
    const auto target = indexOf (presets, preset.getId());

    // Past this point the list has at least one preset, so size() - 1 below cannot wrap around.
    if (target == presets.size())
        return;

    // An anchor that is no longer listed counts as the last row.
    const auto anchor = anchorId.isEmpty() ? 0 : std::min (indexOf (presets, anchorId), presets.size() - 1);

    // The range runs in either direction: with the anchor at row 5 and the target at row 2, rows 2
    // to 5 are selected. Rows already selected are passed over so that they are not counted twice.
    for (auto i = std::min (target, anchor); i <= std::max (target, anchor); ++i)
    {
        if (! presets[i]->isSelected())
        {
            presets[i]->setSelected (true);
            ++selectedCount;
        }
    }

    notify (&Listener::selectionChanged);
}

void DatasetContentModel::setAllSelected (bool selected)
{
    for (auto& p : presets)
        p->setSelected (selected);

    selectedCount = selected ? (int) presets.size() : 0;
    anchorId = {};
}

void DatasetContentModel::toggleSelectAll()
{
    // A partial selection is completed first: 3 of 12 selected becomes 12, and the next call
    // clears all.
    setAllSelected (selectedCount != (int) presets.size());
    notify (&Listener::selectionChanged);
}

void DatasetContentModel::reset()
{
    setAllSelected (true);
    notify (&Listener::selectionChanged);
}

bool DatasetContentModel::canProceed() const
{
    return selectedCount >= minimumSelectedPresets;
}

void DatasetContentModel::sortBy (int column)
{
    if (column == sortColumn)
    {
        sortDescending = ! sortDescending;
    }
    else
    {
        sortColumn = column;
        sortDescending = false;
    }

    sortPresets();
    anchorId = {};
    notify (&Listener::presetsSorted);
}

void DatasetContentModel::sortPresets()
{
    std::sort (presets.begin(), presets.end(), [this] (const auto& a, const auto& b)
    {
        return comesBefore (sortKey (*a, sortColumn), sortKey (*b, sortColumn), sortDescending);
    });
}

juce::String DatasetContentModel::getColumnName (int column)
{
    switch (column)
    {
        case 0:  return "ID";
        case 1:  return "NAME";
        case 2:  return "AUTHOR";
        default: return {};
    }
}

void DatasetContentModel::loadPresets()
{
    // The old presets stay alive in kept, because the reload builds new objects and carries the
    // selection over by id. If two new presets share a kept id, both become selected.
    const auto kept = getSelectedPresets();
    presets.clear();
    selectedCount = 0;

    const auto list = getPresetList();

    // A reply that is not an array leaves the list empty with nothing selected.
    if (const auto* elements = list.getArray())
    {
        for (const auto& element : *elements)
        {
            // One element that cannot be read is skipped; the rest still load.
            try
            {
                auto preset = std::make_shared<Preset> (element);

                if (indexOf (kept, preset->getId()) < kept.size())
                {
                    preset->setSelected (true);
                    ++selectedCount;
                }

                presets.push_back (std::move (preset));
            }
            catch (...)
            {
            }
        }
    }

    // Listeners hear of the load while the list is still in the host's order, then again once it
    // is sorted.
    notify (&Listener::presetsLoaded);
    notify (&Listener::selectionChanged);
    sortPresets();
    anchorId = {};
    notify (&Listener::presetsSorted);
}

} // namespace oq
