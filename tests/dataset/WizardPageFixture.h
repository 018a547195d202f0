#pragma once

#include "assistant/ServerFixture.h"
#include "dataset/DatasetComponent.h"
#include "window/OqLookAndFeel.h"
#include "window/Palette.h"
#include "window/WindowTestSupport.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace oqtest
{

/** count presets with ids "p01", "p02", ... and names "Preset 1", "Preset 2", ...;
    every third has the author "Bo", the others "Ann". */
inline std::string wizardPresetList (int count)
{
    std::string text = "[";

    for (int i = 1; i <= count; ++i)
    {
        const auto number = std::to_string (i);
        text += std::string (i > 1 ? ", " : "") + R"({"id": ")" + (i < 10 ? "p0" : "p") + number
              + R"(", "name": "Preset )" + number + R"(", "author": ")" + (i % 3 == 0 ? "Bo" : "Ann")
              + R"(", "category": "Pads", "tags": ["warm"]})";
    }

    return text + "]";
}

/** A DatasetComponent on the builder of an in-process server whose host has presets
    and reports {"preset": "<id>"} after each load; drawn with the program's
    look-and-feel, 600 x 480, never on the desktop. */
class WizardPageFixture : public ServerFixture
{
protected:
    WizardPageFixture()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        client.onCall ("loadPreset", [this]
        {
            const auto id = client.callsOf ("loadPreset").back().text;
            client.setCurrentSettings (settingsOf (id));
        });
    }

    ~WizardPageFixture() override
    {
        wizard.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** What the host reports after loading preset id. */
    std::function<std::optional<std::string> (const std::string& id)> settingsOf = [] (const std::string& id)
    {
        return std::optional<std::string> (R"({"preset": ")" + id + R"("})");
    };

    oq::DatasetComponent& makeWizard (int numPresets)
    {
        return makeWizardWithList (wizardPresetList (numPresets));
    }

    oq::DatasetComponent& makeWizardWithList (const std::string& presetList)
    {
        client.setPresetList (presetList);
        const auto asked = client.callsOf ("getPresetList").size();
        builder = &makeServer().getDatasetBuilder();
        EXPECT_TRUE (pumpUntil ([this, asked] { return client.callsOf ("getPresetList").size() > asked; }));
        wizard = std::make_unique<oq::DatasetComponent> (*builder);
        wizard->setBounds (0, 0, 600, 480);
        return *wizard;
    }

    /** Leaves step 0 and names the dataset; step 1 shows. */
    void goToInfoStep (const juce::String& name = "Pads")
    {
        builder->nextStep();
        builder->getInfoModel().setName (name);
    }

    /** Starts the run and waits for its end. */
    bool generateAll()
    {
        goToInfoStep();
        builder->nextStep();
        return pumpUntil ([this] { return ! builder->getGenerateModel().isRunning(); });
    }

    /** Saves the whole wizard as the screenshot name. */
    void saveShot (const juce::String& name)
    {
        saveScreenshot (snapshot (*wizard), name);
    }

    oq::OqLookAndFeel lookAndFeel;
    oq::DatasetBuilder* builder = nullptr;
    std::unique_ptr<oq::DatasetComponent> wizard;
};

/** The first descendant of parent named name that is a T, or null. */
template <typename T>
T* findNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && child->getName() == name)
            return found;

        if (auto* deeper = findNamed<T> (*child, name))
            return deeper;
    }

    return nullptr;
}

/** Clicks button the way a user does (the click arrives as a message) and waits for it. */
inline bool click (juce::Button& button)
{
    auto clicked = std::make_shared<bool> (false);
    button.onClick = [clicked] { *clicked = true; };
    button.triggerClick();
    const auto arrived = pumpUntil ([clicked] { return *clicked; });
    button.onClick = nullptr;
    return arrived;
}

/** The descendant of parent named name that is a T; throws, failing the test, when none is. */
template <typename T>
T& childNamed (juce::Component& parent, const juce::String& name)
{
    if (auto* found = findNamed<T> (parent, name))
        return *found;

    throw std::runtime_error ("no child named " + name.toStdString());
}

inline juce::TextButton& buttonOf (juce::Component& page, const juce::String& text)
{
    return childNamed<juce::TextButton> (page, text);
}

inline juce::Label& labelOf (juce::Component& page, const juce::String& name)
{
    return childNamed<juce::Label> (page, name);
}

inline juce::String titleOf (juce::Component& page)
{
    return labelOf (page, "title").getText();
}

/** Which of the named buttons are visible, joined by blanks in the order given. */
inline std::string visibleButtons (juce::Component& page, std::initializer_list<const char*> names)
{
    std::string shown;

    for (const auto* name : names)
        if (buttonOf (page, name).isVisible())
            shown += (shown.empty() ? "" : " ") + std::string (name);

    return shown;
}

} // namespace oqtest
