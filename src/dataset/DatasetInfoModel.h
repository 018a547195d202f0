#pragma once

#include "assistant/OrderedListenerList.h"
#include "dataset/DatasetBuilderStepModel.h"

#include <juce_core/juce_core.h>

namespace oq
{

/** Step 1 of the dataset wizard: the dataset's name (required) and description, each cut
    to its limit in characters (code points). Message thread.
*/
class DatasetInfoModel : public DatasetBuilderStepModel
{
public:
    /** Told of every set and reset, also when nothing changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void infoChanged() = 0;
    };

    static constexpr int maxNameLength = 32;
    static constexpr int maxDescriptionLength = 512;

    explicit DatasetInfoModel (DatasetBuilder& owner);

    const juce::String& getName() const { return name; }
    const juce::String& getDescription() const { return description; }

    /** Stores the first maxNameLength characters of text. */
    void setName (const juce::String& text);

    /** Stores the first maxDescriptionLength characters of text. */
    void setDescription (const juce::String& text);

    int getRemainingNameCharacters() const { return maxNameLength - name.length(); }
    int getRemainingDescriptionCharacters() const { return maxDescriptionLength - description.length(); }

    /** Empties both texts. */
    void reset() override;

    /** The name is not empty. */
    bool canProceed() const override;

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

private:
    void notifyChanged();

    juce::String name, description;
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DatasetInfoModel)
};

} // namespace oq
