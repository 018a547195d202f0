#pragma once

#include "dataset/DatasetGenerateModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace oq
{

/** Step 3 of 4 of the dataset wizard: the log of the example generation, one line per
    preset done and a closing line, with the progress in the title. STOP asks a running
    generation to stop; BACK is offered while none runs; UPLOAD is enabled once every
    example is there. Message thread; the model must outlive the page.
*/
class DatasetGeneratePage : public juce::Component,
                            private DatasetGenerateModel::Listener,
                            private juce::Button::Listener
{
public:
    explicit DatasetGeneratePage (DatasetGenerateModel& model);
    ~DatasetGeneratePage() override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    const std::vector<std::unique_ptr<juce::Label>>& getLogLabels() const noexcept { return logLabels; }

    void resized() override;

private:
    void generationChanged() override;
    void buttonClicked (juce::Button* button) override;

    void refresh();
    bool showsLinesOfCurrentLog() const;
    void appendLogLabel (const GenerationLogLine& line);

    DatasetGenerateModel& model;
    juce::Label title { "title" };
    juce::Component list;
    juce::Viewport viewport;
    std::vector<std::unique_ptr<juce::Label>> logLabels;
    std::vector<GenerationLogLine> shownLines;
    juce::TextButton stopButton { "STOP" }, backButton { "BACK" }, uploadButton { "UPLOAD" };

    JUCE_DECLARE_NON_COPYABLE (DatasetGeneratePage)
};

} // namespace oq
