/*
 * Sends a dataset and turns the asynchronous answer into either an id or an error. startUpload
 * stores the data and calls upload, which gives both callbacks a new serial number; an answer
 * counts only while the model exists and that number is still the latest. Accepted answers end in
 * finish, which stores the outcome and notifies. The stored data stays after a failure, so upload
 * can be called again by itself.
 */
#include "dataset/DatasetUploadModel.h"

#include "assistant/OqAssistantServer.h"

namespace oq
{

DatasetUploadModel::DatasetUploadModel (DatasetBuilder& owner, OqAssistantServer& s)
    : DatasetBuilderStepModel (owner),
      server (&s)
{
}

void DatasetUploadModel::startUpload (const juce::String& newName,
                                      const juce::String& newDescription,
                                      const juce::Array<juce::var>& newExamples)
{
    // upload() has the same check, but by then the stored dataset would already be replaced.
    if (uploading)
        return;

    name = newName;
    description = newDescription;
    examples = newExamples;
    upload();
}

void DatasetUploadModel::upload()
{
    // Returning here leaves an earlier id or error in place and tells no listener.
    if (uploading || name.isEmpty() || examples.isEmpty())
        return;

    datasetId = {};
    error = {};
    // Set before the notification, so a listener that calls upload() from it is turned away by the
    // check above.
    uploading = true;
    const auto serial = ++uploadSerial;
    notifyChanged();

    // A weak pointer keeps a pending request from holding the model alive. It is empty unless a
    // std::shared_ptr owns the model, and then no answer would be taken.
    const std::weak_ptr<DatasetUploadModel> weak = weak_from_this();

    server->getApi().uploadDataset (server->getProductId(),
                                    name,
                                    description,
                                    server->getParameterSchema(),
                                    server->getSchemaHash(),
                                    juce::var (examples),
                                    [weak, serial] (std::shared_ptr<Dataset> dataset)
                                    {
                                        if (auto model = weak.lock(); model != nullptr && model->isCurrent (serial))
                                            model->succeed (dataset);
                                    },
                                    [weak, serial] (std::optional<int>, std::optional<int>, const juce::String& message)
                                    {
                                        if (auto model = weak.lock(); model != nullptr && model->isCurrent (serial))
                                            model->finish ({}, message.isNotEmpty() ? message : juce::String (unexplainedFailureError));
                                    });
}

void DatasetUploadModel::succeed (const std::shared_ptr<Dataset>& dataset)
{
    // Without an id the page would wait for an outcome that already came.
    if (dataset == nullptr || dataset->id.isEmpty())
        finish ({}, missingDatasetIdError);
    else
        finish (dataset->id, {});
}

// Callers pass one text and leave the other empty, so after this canProceed() is true and either
// the id or the error is set.
void DatasetUploadModel::finish (const juce::String& newDatasetId, const juce::String& newError)
{
    datasetId = newDatasetId;
    error = newError;
    uploading = false;
    notifyChanged();
}

void DatasetUploadModel::reset()
{
    name = {};
    description = {};
    examples.clear();
    uploading = false;
    datasetId = {};
    error = {};
    notifyChanged();
}

void DatasetUploadModel::abandon()
{
    // An upload sent with serial 1 now meets 2, so its answer is dropped; the next upload gets 3.
    ++uploadSerial;
    reset();
}

bool DatasetUploadModel::canProceed() const
{
    return datasetId.isNotEmpty() || error.isNotEmpty();
}

void DatasetUploadModel::addListener (Listener* listener)
{
    listeners.add (listener);
}

void DatasetUploadModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void DatasetUploadModel::notifyChanged()
{
    listeners.call ([] (Listener& l) { l.uploadChanged(); });
}

} // namespace oq
