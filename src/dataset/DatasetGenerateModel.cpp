/*
 * Runs a generation as a chain of steps: startGeneration filters the presets and takes the first
 * step itself, and each successful step posts the next one to the message loop, so the interface
 * can redraw and a stop can arrive in between. The number of examples is also the index of the
 * next preset. runId tells a posted step whether its run is still the current one. A run begins
 * with beginDatasetGeneration on the builder, and the step that ends it calls
 * endDatasetGeneration.
 */
#include "dataset/DatasetGenerateModel.h"

#include "dataset/DatasetBuilder.h"

#include <juce_events/juce_events.h>

namespace oq
{

namespace
{
    juce::var makeExample (const Preset& preset, const juce::var& settings)
    {
        juce::Array<juce::var> tags;

        for (const auto& tag : preset.getTags())
            tags.add (tag);

        auto* example = new juce::DynamicObject();
        juce::var object (example);
        example->setProperty ("name", preset.getName());
        example->setProperty ("category", preset.getCategory());
        example->setProperty ("tags", tags);
        example->setProperty ("settings", settings);
        return object;
    }
} // namespace

DatasetGenerateModel::DatasetGenerateModel (DatasetBuilder& owner,
                                            std::function<void (const juce::String&)> load,
                                            std::function<juce::var()> currentSettings)
    : DatasetBuilderStepModel (owner),
      loadPreset (std::move (load)),
      getCurrentSettings (std::move (currentSettings))
{
}

void DatasetGenerateModel::startGeneration (const std::vector<std::shared_ptr<Preset>>& runPresets,
                                            const std::unordered_set<juce::String>& repeatedIds)
{
    ++runId;
    presets.clear();
    log.clear();

    for (const auto& preset : runPresets)
    {
        if (preset->getId().isEmpty())
            log.push_back ({ GenerationLogKind::presetWithoutId, preset->getName() });
        else if (repeatedIds.count (preset->getId()) != 0)
            log.push_back ({ GenerationLogKind::presetWithRepeatedId, preset->getName() });
        else
            presets.push_back (preset);
    }

    // Of five presets, one without an id and two sharing one, two remain to load; progress then
    // counts to 2, not 5.
    skippedAny = presets.size() != runPresets.size();
    examples.clearQuick();
    examples.minimiseStorageOverheads();
    running = true;
    stopRequested = false;
    // Has to precede the first step, which may already end the run and call endDatasetGeneration.
    builder->beginDatasetGeneration();
    generateNextExample();
}

void DatasetGenerateModel::generateNextExample()
{
    const auto done = examples.size();

    // Checked before the stop request, so a stop asked for during the last preset still ends as a
    // complete run.
    if (done >= (int) presets.size())
    {
        if (done == 0 && skippedAny)
            endRun (GenerationLogKind::noExamplesGenerated, "NO EXAMPLES GENERATED");
        else
            endRun (GenerationLogKind::allExamplesGenerated, "ALL EXAMPLES GENERATED SUCCESSFULLY");

        return;
    }

    if (stopRequested)
    {
        endRun (GenerationLogKind::generationCancelled, "CANCELLED");
        return;
    }

    // The host may run our message loop inside its calls, where the wizard can be left
    // (a reset) or a new run started: the preset is held, and the step is dropped then.
    const auto preset = presets[(size_t) done];
    const auto run = runId;
    loadPreset (preset->getId());
    const auto settings = getCurrentSettings();

    // The newer run now owns the builder's generation state, so this step leaves without ending
    // it.
    if (run != runId)
        return;

    // A reset came during the host calls. No further step is posted, so the builder is told here
    // that generation is over.
    if (! running)
    {
        builder->endDatasetGeneration();
        return;
    }

    if (settings.isObject() && ! settings.isArray())
    {
        examples.add (makeExample (*preset, settings));
        log.push_back ({ GenerationLogKind::exampleGenerated, preset->getName() });

        // A step of a replaced run must not drive the newer one.
        juce::MessageManager::callAsync ([weak = weak_from_this(), run]
        {
            if (auto model = weak.lock(); model != nullptr && model->runId == run)
                model->generateNextExample();
        });

        notifyChanged();
        return;
    }

    // A failure posts no next step, so the remaining presets are not loaded. Examples already made
    // are kept, but being fewer than the presets they do not satisfy canProceed.
    log.push_back ({ GenerationLogKind::exampleFailed, preset->getName() });
    running = false;
    error = invalidSettingsError;
    builder->endDatasetGeneration();
    notifyChanged();
}

void DatasetGenerateModel::endRun (GenerationLogKind kind, const juce::String& text)
{
    log.push_back ({ kind, text });
    running = false;
    notifyChanged();
    builder->endDatasetGeneration();
}

void DatasetGenerateModel::stopGeneration()
{
    if (running)
        stopRequested = true;
}

std::pair<int, int> DatasetGenerateModel::getProgress() const
{
    return { examples.size(), (int) presets.size() };
}

void DatasetGenerateModel::reset()
{
    // runId must stay as it is: with a new value a pending step would drop itself, and
    // endDatasetGeneration would not be called for its run.
    presets.clear();
    skippedAny = false;
    running = false;
    stopRequested = false;
    log.clear();
    examples.clearQuick();
    examples.minimiseStorageOverheads();
    error = {};
    notifyChanged();
}

bool DatasetGenerateModel::canProceed() const
{
    // The first test rejects a run with nothing to load, where 0 of 0 would otherwise match.
    return ! examples.isEmpty() && examples.size() == (int) presets.size();
}

void DatasetGenerateModel::addListener (Listener* listener)
{
    listeners.add (listener);
}

void DatasetGenerateModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void DatasetGenerateModel::notifyChanged()
{
    listeners.call ([] (Listener& l) { l.generationChanged(); });
}

} // namespace oq
