/*
 * Reads a preset's texts from a loosely typed value once, at construction, and afterwards only its
 * selected flag changes.
 */
#include "dataset/Preset.h"

namespace oq
{

namespace
{
    // The text form of objects and arrays is a heap address or "[Array]": they read as empty.
    juce::String textOf (const juce::var& value)
    {
        return value.isObject() || value.isArray() ? juce::String() : value.toString();
    }

    juce::StringArray tagsOf (const juce::var& value)
    {
        juce::StringArray texts;

        // Anything but an array gives a null pointer here and so no tags, even a single text. An
        // object inside the array still takes its place, as an empty tag.
        if (const auto* array = value.getArray())
            for (const auto& tag : *array)
                texts.add (textOf (tag));

        return texts;
    }
} // namespace

Preset::Preset (const juce::var& element)
    : id (textOf (element["id"])),
      name (textOf (element["name"])),
      author (textOf (element["author"])),
      category (textOf (element["category"])),
      tags (tagsOf (element["tags"]))
{
}

void Preset::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    // Stored before the call, so listeners that ask isSelected() get the new value.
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
