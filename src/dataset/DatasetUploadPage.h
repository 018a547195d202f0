#pragma once

#include "dataset/DatasetUploadModel.h"
#include "window/AssistantButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** Step 4 of 4 of the dataset wizard: the upload's state, and once it succeeded the id
    of the new dataset with a button that copies it. RETRY sends the dataset again after
    a failure; DONE finishes the wizard after a success. Message thread; the model must
    outlive the page.
*/
class DatasetUploadPage : public juce::Component,
                          private DatasetUploadModel::Listener,
                          private juce::Button::Listener
{
public:
    /** Shows the dataset id, or for a while the confirmation that it was copied. */
    class DatasetIdLabel : public juce::Label,
                           private juce::Timer
    {
    public:
        DatasetIdLabel();

        /** Shows "COPIED" for 2000 ms; while it shows, further calls change nothing. */
        void showCopiedConfirmation();

        bool isShowingConfirmation() const noexcept { return showingConfirmation; }

        /** Ends the confirmation: the id is shown again. */
        void timerCallback() override;

    private:
        void textWasChanged() override;

        juce::String savedText;
        bool showingConfirmation = false;
    };

    explicit DatasetUploadPage (DatasetUploadModel& model);
    ~DatasetUploadPage() override;

    DatasetIdLabel& getDatasetIdLabel() noexcept { return datasetIdLabel; }
    CopyButton& getCopyButton() noexcept { return copyButton; }

    void resized() override;

private:
    void uploadChanged() override;
    void buttonClicked (juce::Button* button) override;

    void refresh();
    void layoutBody();

    DatasetUploadModel& model;
    juce::Label title { "title" };
    juce::Label status { "status" };
    juce::Label caption { "caption", "Your dataset ID is:" };
    DatasetIdLabel datasetIdLabel;
    CopyButton copyButton { 2 };
    juce::TextButton exitButton { "EXIT" }, retryButton { "RETRY" }, doneButton { "DONE" };

    JUCE_DECLARE_NON_COPYABLE (DatasetUploadPage)
};

} // namespace oq
