#include "dataset/Preset.h"

namespace oq
{

namespace
{
    juce::StringArray tagsOf (const juce::var& value)
    {
        juce::StringArray texts;

        if (const auto* array = value.getArray())
            for (const auto& tag : *array)
                texts.add (tag.toString());

        return texts;
    }
} // namespace

Preset::Preset (const juce::var& element)
    : id (element["id"].toString()),
      name (element["name"].toString()),
      author (element["author"].toString()),
      category (element["category"].toString()),
      tags (tagsOf (element["tags"]))
{
}

void Preset::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    listeners.call ([this] (Listener& l) { l.presetSelectionChanged (*this); });
}

void Preset::addListener (Listener* listener)
{
    listeners.add (listener);
}

void Preset::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

} // namespace oq
