/*
 * Drives a four-step wizard by passing each model's results to the next. nextStep asks the current
 * model whether it can proceed, starts the following model's work where there is any, and then
 * changes the step, which notifies the listeners. Leaving the last step and cancelling share one
 * path that clears the models and returns to the chat.
 */
#include "dataset/DatasetBuilder.h"

#include "assistant/OqAssistantServer.h"

namespace oq
{

// The models receive *this before step and listeners are initialised, so their constructors must
// not use either through the builder.
DatasetBuilder::DatasetBuilder (OqAssistantServer& s,
                                std::function<juce::var()> getCurrentSettings,
                                std::function<juce::var()> getPresetList,
                                std::function<void (const juce::String&)> loadPreset)
    : server (s),
      contentModel (std::make_shared<DatasetContentModel> (*this, std::move (getPresetList), loadPreset)),
      infoModel (std::make_shared<DatasetInfoModel> (*this)),
      generateModel (std::make_shared<DatasetGenerateModel> (*this, loadPreset, std::move (getCurrentSettings))),
      uploadModel (std::make_shared<DatasetUploadModel> (*this, s))
{
    // Loading waits for a later message, so the host is not called from inside this constructor.
    // The weak pointer turns the callback into a no-op if the builder is gone by then.
    juce::MessageManager::callAsync ([weak = std::weak_ptr<DatasetContentModel> (contentModel)]
    {
        if (auto model = weak.lock())
        {
            model->loadPresets();
            model->reset();
        }
    });
}

// Members go in reverse order: the listeners first, then upload, generate, info, content.
DatasetBuilder::~DatasetBuilder() = default;

void DatasetBuilder::addListener (Listener* listener)
{
    listeners.add (listener);
}

void DatasetBuilder::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void DatasetBuilder::setStep (int newStep)
{
    if (step == newStep)
        return;

    step = newStep;
    // The new step is stored first, so a listener that calls getStep sees it.
    listeners.call ([] (Listener& l) { l.stepChanged(); });
}

void DatasetBuilder::resetModels()
{
    contentModel->reset();
    infoModel->reset();
    generateModel->reset();
    uploadModel->reset();
}

void DatasetBuilder::cancel()
{
    resetModels();
    setStep (0);
    server.setViewMode (ViewMode::chat);
}

void DatasetBuilder::closeForUserWithoutAccess()
{
    // Done whatever view is showing, since the check below only decides whether the wizard must be
    // left.
    uploadModel->abandon();

    if (server.getViewMode() == ViewMode::datasets)
        cancel();
}

void DatasetBuilder::previousStep()
{
    if (step > 0)
        setStep (step - 1);
}

void DatasetBuilder::nextStep()
{
    switch (step)
    {
        case 0:
            if (contentModel->canProceed())
                setStep (1);
            break;

        case 1:
            if (infoModel->canProceed())
            {
                // Going back to step 1 and forward again runs this again, with the presets
                // selected at that time.
                generateModel->startGeneration (contentModel->getSelectedPresets(), contentModel->getRepeatedIds());
                setStep (2);
            }
            break;

        case 2:
            if (generateModel->canProceed())
            {
                uploadModel->startUpload (infoModel->getName(), infoModel->getDescription(), generateModel->getExamples());
                setStep (3);
            }
            break;

        case 3:
            if (uploadModel->canProceed())
                cancel();
            break;

        default:
            break;
    }
}

void DatasetBuilder::beginDatasetGeneration()
{
    server.beginDatasetGeneration();
}

void DatasetBuilder::endDatasetGeneration()
{
    server.endDatasetGeneration();
}

} // namespace oq
