#pragma once

#include "dataset/DatasetBuilder.h"
#include "dataset/DatasetContentPage.h"
#include "dataset/DatasetGeneratePage.h"
#include "dataset/DatasetInfoPage.h"
#include "dataset/DatasetUploadPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace oq
{

/** The dataset wizard's view in the assistant window: one page per step of the builder,
    of which only the current step's page is visible. Hidden pages still follow their
    models. Message thread; the builder must outlive the component.
*/
class DatasetComponent : public juce::Component,
                         private DatasetBuilder::Listener
{
public:
    explicit DatasetComponent (DatasetBuilder& builder);
    ~DatasetComponent() override;

    DatasetContentPage& getContentPage() noexcept { return contentPage; }
    DatasetInfoPage& getInfoPage() noexcept { return infoPage; }
    DatasetGeneratePage& getGeneratePage() noexcept { return generatePage; }
    DatasetUploadPage& getUploadPage() noexcept { return uploadPage; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void stepChanged() override;

    DatasetBuilder& builder;
    DatasetContentPage contentPage;
    DatasetInfoPage infoPage;
    DatasetGeneratePage generatePage;
    DatasetUploadPage uploadPage;
    const std::array<juce::Component*, 4> pages { &contentPage, &infoPage, &generatePage, &uploadPage };

    JUCE_DECLARE_NON_COPYABLE (DatasetComponent)
};

} // namespace oq
