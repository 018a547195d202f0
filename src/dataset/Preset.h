#pragma once

#include "assistant/OrderedListenerList.h"

#include <juce_core/juce_core.h>

namespace oq
{

/** One of the host plug-in's presets, read from an element of its preset list, with the
    user's choice of it for the dataset. Shared through std::shared_ptr, never copied.
    Message thread.
*/
class Preset
{
public:
    /** Told when the preset's selected flag changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetSelectionChanged (Preset& preset) = 0;
    };

    /** Reads "id", "name", "author" and "category" as text and "tags" as an array of
        texts; missing keys, objects and arrays, and every key of an element that is no
        object, read as empty. Not selected. */
    explicit Preset (const juce::var& element);

    const juce::String& getId() const { return id; }
    const juce::String& getName() const { return name; }
    const juce::String& getAuthor() const { return author; }
    const juce::String& getCategory() const { return category; }
    const juce::StringArray& getTags() const { return tags; }
    bool isSelected() const { return selected; }

    /** Stores the flag; tells the listeners only when it changed. */
    void setSelected (bool shouldBeSelected);

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

private:
    juce::String id, name, author, category;
    juce::StringArray tags;
    bool selected = false;
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (Preset)
};

} // namespace oq
