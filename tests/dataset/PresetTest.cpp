/*
 * Checks how a preset reads its fields from a JSON element and when it tells listeners about its
 * selection flag. A table of elements, from complete objects to bare values, covers the reading; a
 * counting listener covers the flag.
 */
#include "dataset/Preset.h"

#include <gtest/gtest.h>

namespace
{

juce::var parsed (const char* text)
{
    return juce::JSON::parse (juce::String (text));
}

TEST (PresetTest, readsEachKeyAsItsTextAndTagsOnlyFromAnArray)
{
    struct Case
    {
        const char* element;
        const char* id;
        const char* name;
        const char* author;
        const char* category;
        // The tags joined by '|', which keeps empty ones visible: "||c" is two empty tags followed
        // by "c".
        const char* tags;
    };

    // Numbers and booleans are read as their text (17 as "17", true as "1"), while a nested object
    // or array gives an empty text. An element that is no object leaves every field empty.
    const Case cases[] = {
        { R"({"id": "p-001", "name": "Pad 2", "author": "Ann", "category": "Pads", "tags": ["warm", "slow"]})", "p-001", "Pad 2", "Ann", "Pads", "warm|slow" },
        { R"({"id": 17, "name": "Bass"})", "17", "Bass", "", "", "" },
        { R"({"id": "a", "tags": "x"})", "a", "", "", "", "" },
        { R"({"id": "a", "tags": [1, "b"]})", "a", "", "", "", "1|b" },
        { R"({"id": "a", "tags": []})", "a", "", "", "", "" },
        { R"("garbage")", "", "", "", "", "" },
        { R"(42)", "", "", "", "", "" },
        { R"(null)", "", "", "", "", "" },
        { R"({"id": {"a": 1}, "name": [1], "author": true, "category": 2.5, "tags": [{"x": 1}, [2], "c"]})", "", "", "1", "2.5", "||c" },
    };

    for (const auto& c : cases)
    {
        const oq::Preset preset (parsed (c.element));
        EXPECT_EQ (preset.getId(), c.id) << c.element;
        EXPECT_EQ (preset.getName(), c.name) << c.element;
        EXPECT_EQ (preset.getAuthor(), c.author) << c.element;
        EXPECT_EQ (preset.getCategory(), c.category) << c.element;
        EXPECT_EQ (preset.getTags().joinIntoString ("|"), c.tags) << c.element;
        EXPECT_FALSE (preset.isSelected()) << c.element;
    }
}

TEST (PresetTest, listenersAreToldOnlyWhenTheFlagChanges)
{
    struct Counter : oq::Preset::Listener
    {
        int calls = 0;
        oq::Preset* last = nullptr;
        void presetSelectionChanged (oq::Preset& p) override { ++calls; last = &p; }
    } counter;

    oq::Preset preset (parsed (R"({"id": "a"})"));
    preset.addListener (&counter);
    // Added twice on purpose: the count of 1 after a real change shows that a listener is still
    // told once.
    preset.addListener (&counter);
    preset.addListener (nullptr);

    // A new preset is unselected already, so this changes nothing.
    preset.setSelected (false);
    EXPECT_EQ (counter.calls, 0);

    preset.setSelected (true);
    preset.setSelected (true);
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (counter.last, &preset);
    EXPECT_TRUE (preset.isSelected());

    // One removal is enough, although the listener was added twice.
    preset.removeListener (&counter);
    preset.setSelected (false);
    EXPECT_EQ (counter.calls, 1);
}

} // namespace
