#pragma once

#include "dataset/DatasetInfoModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** Step 2 of 4 of the dataset wizard: editors for the dataset's name and description,
    each with the number of characters still allowed. Typing goes to the model, and the
    model's texts, cut to their limits, are written back. NEXT is enabled once the name
    is not empty. Message thread; the model must outlive the page.
*/
class DatasetInfoPage : public juce::Component,
                        private DatasetInfoModel::Listener,
                        private juce::Button::Listener,
                        private juce::TextEditor::Listener
{
public:
    explicit DatasetInfoPage (DatasetInfoModel& model);
    ~DatasetInfoPage() override;

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getDescriptionEditor() noexcept { return descriptionEditor; }

    void resized() override;
    void lookAndFeelChanged() override;

private:
    void infoChanged() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    void applyLook();
    void refresh();

    DatasetInfoModel& model;
    juce::Label title { "title" };
    juce::Label nameCaption { "nameCaption", "NAME:" };
    juce::TextEditor nameEditor { "name" };
    juce::Label nameCount { "nameCount" };
    juce::Label descriptionCaption { "descriptionCaption", "DESCRIPTION (optional):" };
    juce::TextEditor descriptionEditor { "description" };
    juce::Label descriptionCount { "descriptionCount" };
    juce::TextButton backButton { "BACK" }, exitButton { "EXIT" }, nextButton { "NEXT" };

    JUCE_DECLARE_NON_COPYABLE (DatasetInfoPage)
};

} // namespace oq
