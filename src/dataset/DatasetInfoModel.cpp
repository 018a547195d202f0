/*
 * Holds the two texts that describe a dataset. The setters and reset store first and notify
 * afterwards, so a listener that reads the texts back gets the shortened version.
 */
#include "dataset/DatasetInfoModel.h"

namespace oq
{

DatasetInfoModel::DatasetInfoModel (DatasetBuilder& owner)
    : DatasetBuilderStepModel (owner)
{
}

void DatasetInfoModel::setName (const juce::String& text)
{
    // A text of 40 characters keeps its first 32, while one of 5 stays whole.
    name = text.substring (0, maxNameLength);
    notifyChanged();
}

void DatasetInfoModel::setDescription (const juce::String& text)
{
    description = text.substring (0, maxDescriptionLength);
    notifyChanged();
}

void DatasetInfoModel::reset()
{
    name = {};
    description = {};
    notifyChanged();
}

bool DatasetInfoModel::canProceed() const
{
    return name.isNotEmpty();
}

void DatasetInfoModel::addListener (Listener* listener)
{
    listeners.add (listener);
}

void DatasetInfoModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void DatasetInfoModel::notifyChanged()
{
    listeners.call ([] (Listener& l) { l.infoChanged(); });
}

} // namespace oq
