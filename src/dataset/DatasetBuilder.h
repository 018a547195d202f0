#pragma once

#include "assistant/OrderedListenerList.h"
#include "dataset/DatasetContentModel.h"
#include "dataset/DatasetGenerateModel.h"
#include "dataset/DatasetInfoModel.h"
#include "dataset/DatasetUploadModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace oq
{

class OqAssistantServer;

/** The dataset wizard's controller: owns one model per step (0 select presets, 1 dataset
    info, 2 generate examples, 3 upload), holds the current step and moves between the
    steps. The assistant server owns it for its whole life. It reaches the host only
    through the three functions it is given. Message thread.
*/
class DatasetBuilder
{
public:
    /** Told when the current step changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stepChanged() = 0;
    };

    /** Makes the four models at step 0 and posts the one load of the host's preset
        list, which then selects every preset. */
    DatasetBuilder (OqAssistantServer& server,
                    std::function<juce::var()> getCurrentSettings,
                    std::function<juce::var()> getPresetList,
                    std::function<void (const juce::String&)> loadPreset);

    ~DatasetBuilder();

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

    int getStep() const { return step; }

    /** Resets every model, returns to step 0 and shows the chat. */
    void cancel();

    /** The user changed to one who may not build datasets: an upload in flight is
        forgotten, and a wizard on view is left as by cancel. */
    void closeForUserWithoutAccess();

    /** Back one step; resets nothing. */
    void previousStep();

    /** When the current step's model can proceed, does that step's work and moves on:
        leaving step 1 starts the generation, leaving step 2 the upload, and leaving
        step 3 resets every model, returns to step 0 and shows the chat. */
    void nextStep();

    /** Set and clear the server's dataset-generation flag; for the generate model. */
    void beginDatasetGeneration();
    void endDatasetGeneration();

    DatasetContentModel& getContentModel() const { return *contentModel; }
    DatasetInfoModel& getInfoModel() const { return *infoModel; }
    DatasetGenerateModel& getGenerateModel() const { return *generateModel; }
    DatasetUploadModel& getUploadModel() const { return *uploadModel; }

private:
    void setStep (int newStep);
    void resetModels();

    OqAssistantServer& server;
    const std::shared_ptr<DatasetContentModel> contentModel;
    const std::shared_ptr<DatasetInfoModel> infoModel;
    const std::shared_ptr<DatasetGenerateModel> generateModel;
    const std::shared_ptr<DatasetUploadModel> uploadModel;
    int step = 0;
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DatasetBuilder)
};

} // namespace oq
