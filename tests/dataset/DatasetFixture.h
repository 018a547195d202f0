#pragma once

#include "assistant/ServerFixture.h"
#include "dataset/DatasetBuilder.h"

#include <string>
#include <vector>

namespace oqtest
{

/** A preset list element as the host writes it. */
inline std::string presetJson (const std::string& id, const std::string& name, const std::string& author = "Ann")
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "author": ")" + author
           + R"(", "category": "Pads", "tags": ["warm", "slow"]})";
}

/** count presets with ids "p01", "p02", ... and names "Preset 1", "Preset 2", ... */
inline std::string presetListJson (int count)
{
    std::string text = "[";

    for (int i = 1; i <= count; ++i)
    {
        const auto number = std::to_string (i);
        text += (i > 1 ? ", " : "") + presetJson ((i < 10 ? "p0" : "p") + number, "Preset " + number);
    }

    return text + "]";
}

/** The ids of presets, in order, joined by blanks. */
inline std::string idsOf (const std::vector<std::shared_ptr<oq::Preset>>& presets)
{
    std::string ids;

    for (size_t i = 0; i < presets.size(); ++i)
        ids += (i > 0 ? " " : "") + presets[i]->getId().toStdString();

    return ids;
}

/** The ids of the selected presets of model, in display order. */
inline std::string selectedIds (const oq::DatasetContentModel& model)
{
    return idsOf (model.getSelectedPresets());
}

/** Counts the notifications of every dataset model and of the builder. */
struct DatasetRecorder : oq::DatasetBuilder::Listener,
                         oq::DatasetContentModel::Listener,
                         oq::DatasetInfoModel::Listener,
                         oq::DatasetGenerateModel::Listener,
                         oq::DatasetUploadModel::Listener
{
    void stepChanged() override { events.push_back ("step"); }
    void presetsLoaded() override { events.push_back ("loaded"); }
    void presetsSorted() override { events.push_back ("sorted"); }
    void selectionChanged() override { events.push_back ("selection"); }
    void infoChanged() override { events.push_back ("info"); }
    void generationChanged() override { events.push_back ("generation"); }
    void uploadChanged() override { events.push_back ("upload"); }

    std::string take()
    {
        std::string joined;

        for (const auto& e : events)
            joined += (joined.empty() ? "" : " ") + e;

        events.clear();
        return joined;
    }

    std::vector<std::string> events;
};

/** A server with stand-in parts whose host has presets; the host reports settings of its
    own for every preset it loads: {"preset": "<id>", "gain": 0.25}. */
class DatasetFixture : public ServerFixture
{
protected:
    DatasetFixture()
    {
        client.onCall ("loadPreset", [this]
        {
            const auto id = client.callsOf ("loadPreset").back().text;
            client.setCurrentSettings (settingsOf (id));
        });
    }

    /** What the host reports after loading preset id; change it to script failures. */
    std::function<std::optional<std::string> (const std::string& id)> settingsOf = [] (const std::string& id)
    {
        return std::optional<std::string> (R"({"preset": ")" + id + R"(", "gain": 0.25})");
    };

    /** A server whose builder has loaded count presets, all selected. */
    oq::DatasetBuilder& makeBuilder (int count)
    {
        return makeBuilderWithList (presetListJson (count));
    }

    oq::DatasetBuilder& makeBuilderWithList (const std::optional<std::string>& list)
    {
        client.setPresetList (list);
        const auto asked = client.callsOf ("getPresetList").size();
        auto& builder = makeServer().getDatasetBuilder();
        // The load and the selection of every preset run in the message that asks the host.
        EXPECT_TRUE (pumpUntil ([&] { return client.callsOf ("getPresetList").size() > asked; }));
        return builder;
    }

    /** Takes builder through steps 0 and 1 with a name; the run has started. */
    static void startRun (oq::DatasetBuilder& builder, const juce::String& name = "Pads")
    {
        builder.nextStep();
        builder.getInfoModel().setName (name);
        builder.nextStep();
    }

    static bool awaitRunEnd (oq::DatasetGenerateModel& model)
    {
        return pumpUntil ([&model] { return ! model.isRunning(); });
    }

    std::vector<std::string> loadedPresets() const
    {
        std::vector<std::string> ids;

        for (const auto& call : client.callsOf ("loadPreset"))
            ids.push_back (call.text);

        return ids;
    }
};

} // namespace oqtest
