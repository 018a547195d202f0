#pragma once

#include "assistant/OrderedListenerList.h"
#include "dataset/DatasetBuilderStepModel.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace oq
{

class OqAssistantServer;
struct Dataset;

/** Step 3 of the dataset wizard: sends the named dataset with its examples, the
    plug-in's parameter schema and its hash to the assistant service, and keeps the id
    of the dataset created or the message of the failure. Always owned by a
    std::shared_ptr. Message thread.
*/
class DatasetUploadModel : public DatasetBuilderStepModel,
                           public std::enable_shared_from_this<DatasetUploadModel>
{
public:
    /** Told when an upload starts, ends or the model is reset. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void uploadChanged() = 0;
    };

    /** The error of a success whose record carries no id. */
    static constexpr const char* missingDatasetIdError = "server did not provide dataset ID";

    /** The error of a failure that came without a message. */
    static constexpr const char* unexplainedFailureError = "Upload failed";

    DatasetUploadModel (DatasetBuilder& owner, OqAssistantServer& server);

    /** Stores the dataset and uploads it; ignored while an upload is in flight. */
    void startUpload (const juce::String& name, const juce::String& description, const juce::Array<juce::var>& examples);

    /** Sends the stored dataset, both requests anew (RETRY); nothing while an upload is
        in flight or without a name or examples. */
    void upload();

    bool isUploading() const { return uploading; }
    const juce::String& getDatasetId() const { return datasetId; }
    const juce::String& getError() const { return error; }

    /** Forgets the stored dataset and its result. An upload in flight still writes its
        outcome when it arrives, unless a newer upload started meanwhile. */
    void reset() override;

    /** Resets, and drops the outcome of an upload in flight when it arrives. */
    void abandon();

    /** A dataset id or an error is held. */
    bool canProceed() const override;

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

private:
    bool isCurrent (int serial) const { return serial == uploadSerial; }
    void succeed (const std::shared_ptr<Dataset>& dataset);
    void finish (const juce::String& newDatasetId, const juce::String& newError);
    void notifyChanged();

    OqAssistantServer* server;
    bool uploading = false;
    int uploadSerial = 0; // outcomes of earlier uploads are dropped
    juce::String name, description;
    juce::Array<juce::var> examples;
    juce::String datasetId;
    juce::String error;
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DatasetUploadModel)
};

} // namespace oq
