#pragma once

#include "assistant/OrderedListenerList.h"
#include "dataset/DatasetBuilderStepModel.h"
#include "dataset/GenerationLogLine.h"
#include "dataset/Preset.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace oq
{

/** Step 2 of the dataset wizard: loads the chosen presets into the host one per
    message-loop turn and records, for each, an example of its name, category, tags and
    the settings the host reports right after the load. Keeps a log of the run and can
    be stopped. Always owned by a std::shared_ptr. Message thread.
*/
class DatasetGenerateModel : public DatasetBuilderStepModel,
                             public std::enable_shared_from_this<DatasetGenerateModel>
{
public:
    /** Told of every step of a run, its end and a reset. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void generationChanged() = 0;
    };

    /** The error once the settings of a preset were no JSON object. */
    static constexpr const char* invalidSettingsError = "NOT A VALID JSON";

    DatasetGenerateModel (DatasetBuilder& owner,
                          std::function<void (const juce::String&)> loadPreset,
                          std::function<juce::var()> getCurrentSettings);

    /** Starts a run over presets, in their order, with an empty log and no examples;
        the first preset is loaded before this returns. A preset without an id, or with
        one of repeatedIds, cannot be loaded for certain: it is skipped, with a log line
        at the start. The error of an earlier run stays. */
    void startGeneration (const std::vector<std::shared_ptr<Preset>>& presets,
                          const std::unordered_set<juce::String>& repeatedIds);

    /** One step of the run: the next preset, or the closing log line. */
    void generateNextExample();

    /** While running, asks the run to stop at its next step; sends no notification. */
    void stopGeneration();

    bool isRunning() const { return running; }
    const std::vector<GenerationLogLine>& getLog() const { return log; }
    const juce::Array<juce::var>& getExamples() const { return examples; }
    const juce::String& getError() const { return error; }

    /** (examples recorded, presets of the run that are not skipped). */
    std::pair<int, int> getProgress() const;

    /** Counts the runs started; a view of the log starts afresh when it changes. */
    int getRunId() const { return runId; }

    /** Empties the run, its log, examples and error. A step already posted still comes
        and ends the run, and only then is the server's generation flag cleared; a step
        of a run that a newer one replaced does nothing. */
    void reset() override;

    /** Every preset of the run that is not skipped has its example, and there is one. */
    bool canProceed() const override;

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

private:
    void endRun (GenerationLogKind kind, const juce::String& text);
    void notifyChanged();

    std::function<void (const juce::String&)> loadPreset;
    std::function<juce::var()> getCurrentSettings;
    std::vector<std::shared_ptr<Preset>> presets; // those of the run that are not skipped
    bool skippedAny = false;
    bool running = false;
    bool stopRequested = false;
    int runId = 0;
    std::vector<GenerationLogLine> log;
    juce::Array<juce::var> examples;
    juce::String error;
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DatasetGenerateModel)
};

} // namespace oq
