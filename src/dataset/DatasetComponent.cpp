/*
 * Shows the wizard's four pages stacked in the same bounds and makes only the page at the
 * builder's step index visible. The constructor adds the pages hidden, picks the visible one
 * itself and then listens for step changes until destruction.
 */
#include "dataset/DatasetComponent.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

namespace oq
{

DatasetComponent::DatasetComponent (DatasetBuilder& builderToShow)
    : builder (builderToShow),
      contentPage (builder.getContentModel()),
      infoPage (builder.getInfoModel()),
      generatePage (builder.getGenerateModel()),
      uploadPage (builder.getUploadModel())
{
    for (auto* page : pages)
        addChildComponent (*page);

    stepChanged();
    builder.addListener (this);
}

DatasetComponent::~DatasetComponent()
{
    builder.removeListener (this);
}

void DatasetComponent::paint (juce::Graphics& g)
{
    g.fillAll (lookUpColour (*this, OqLookAndFeel::datasetBackgroundColourId, true));
}

void DatasetComponent::resized()
{
    for (auto* page : pages)
        page->setBounds (getLocalBounds().reduced (16));
}

void DatasetComponent::stepChanged()
{
    const auto step = builder.getStep();

    // Page i belongs to step i, so a step outside 0 to 3 would hide every page.
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i]->setVisible ((int) i == step);
}

} // namespace oq
