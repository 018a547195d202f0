// Start-up: CreateApi and CreateAssistantServer until the host has its first
// applySettings, against initialising JUCE's GUI layer alone. Memory: the heap that a
// conversation of 1000 service rounds keeps in use, per round, next to its settings text.

#include "BenchHost.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

#include <chrono>
#include <memory>

namespace
{
    using Clock = std::chrono::steady_clock;

    const char* const schemaJson = R"({"type": "object", "properties": {"gain": {"type": "number"}}})";
    const char* const defaultSettingsJson = R"({"gain": 0.5})";

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    void BM_StartUpToFirstSettings (benchmark::State& state)
    {
        for (auto _ : state)
        {
            const auto start = Clock::now();
            const oqbench::BenchAssistant assistant (schemaJson, defaultSettingsJson);
            state.SetIterationTime (secondsSince (start));

            if (assistant.server() == nullptr || assistant.client().settingsApplied() == 0)
            {
                state.SkipWithError ("no server, or no settings applied during its creation");
                break;
            }
        }
    }

    void BM_JuceGuiInitialiseOnly (benchmark::State& state)
    {
        for (auto _ : state)
        {
            const auto start = Clock::now();
            const juce::ScopedJuceInitialiser_GUI gui;
            state.SetIterationTime (secondsSince (start));
        }
    }

    // The heap in use: what the objects made keep resident, whatever the allocator holds
    // in reserve. Reading it leaves the allocator as it is, unlike a trim before reading
    // the resident set, which would make the next benchmark fault its pages in again.
    double heapBytesInUse()
    {
        const auto info = mallinfo2();
        return (double) info.uordblks + (double) info.hblkhd;
    }

    // The conversation as the server holds it once opened: its rounds cached as
    // ClientRounds, the reply and the records gone.
    void BM_ConversationMemory (benchmark::State& state)
    {
        const oqbench::BenchAssistant assistant (schemaJson, defaultSettingsJson);
        auto* server = dynamic_cast<oq::OqAssistantServer*> (assistant.server());

        if (server == nullptr)
        {
            state.SkipWithError ("no assistant server");
            return;
        }

        const auto& text = oqbench::conversationReplyText();

        for (auto _ : state)
        {
            const auto before = heapBytesInUse();
            std::shared_ptr<oq::ClientConversation> conversation;

            {
                juce::var reply;
                juce::JSON::parse (text, reply);
                conversation = oqbench::openConversation (*server, oqbench::readConversationReply (reply));
            }

            oqbench::pumpPendingMessages();
            const auto added = heapBytesInUse() - before;

            state.counters["heap_per_round"] = added / oqbench::conversationRoundCount;
            state.counters["settings_text_per_round"] = oqbench::settingsTextBytesPerRound();

            if (server->getCurrentConversation() != conversation)
                state.SkipWithError ("the conversation did not become current");
        }
    }
} // namespace

BENCHMARK (BM_StartUpToFirstSettings)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceGuiInitialiseOnly)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConversationMemory)->Iterations (1);
