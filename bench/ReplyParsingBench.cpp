// A conversation reply of 1000 rounds read into its records, against parsing its text alone.

#include "service/ServiceRecords.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int roundCount = 1000;

    juce::var roundJson (int index)
    {
        auto* round = new juce::DynamicObject();
        auto* settings = new juce::DynamicObject();

        for (int parameter = 0; parameter < 24; ++parameter)
            settings->setProperty ("osc" + juce::String (parameter % 3) + "_param_" + juce::String (parameter),
                                   parameter * 0.125 + index * 0.001);

        settings->setProperty ("filter_type", "lowpass_24");
        settings->setProperty ("arp_enabled", index % 2 == 0);

        round->setProperty ("id", "round-" + juce::String (index));
        round->setProperty ("parentRoundId", index == 0 ? juce::String() : "round-" + juce::String (index - 1));
        round->setProperty ("role", index % 2 == 0 ? "user" : "assistant");
        round->setProperty ("prompt", "Make the pad warmer and a little wider, with a slower attack");
        round->setProperty ("settings", juce::var (settings));
        round->setProperty ("description", "## What changed\n\n- **Filter cutoff** down to soften the top end\n"
                                           "- **Attack** longer for a slower swell\n- **Unison spread** wider\n");
        round->setProperty ("intent", "warm pad");
        round->setProperty ("orchestratorModelId", 3);
        round->setProperty ("workerModelId", 4);
        round->setProperty ("descriptionModelId", 5);
        return juce::var (round);
    }

    // {"conversation": {..., "roundIds": [...]}, "rounds": [...]} as the service writes it.
    const juce::String& replyText()
    {
        static const juce::String text = []
        {
            juce::Array<juce::var> roundIds, rounds;

            for (int index = 0; index < roundCount; ++index)
            {
                roundIds.add ("round-" + juce::String (index));
                rounds.add (roundJson (index));
            }

            auto* conversation = new juce::DynamicObject();
            conversation->setProperty ("id", "conversation-1");
            conversation->setProperty ("name", "Warm pads");
            conversation->setProperty ("intent", "warm pad");
            conversation->setProperty ("roundIds", roundIds);
            conversation->setProperty ("modifiedAt", "2026-12-21T22:30:00.000Z");

            auto* reply = new juce::DynamicObject();
            reply->setProperty ("conversation", juce::var (conversation));
            reply->setProperty ("rounds", rounds);
            return juce::JSON::toString (juce::var (reply), true);
        }();

        return text;
    }

    juce::var parsed (const juce::String& text)
    {
        juce::var json;
        const auto result = juce::JSON::parse (text, json);
        benchmark::DoNotOptimize (result);
        return json;
    }

    void BM_ReplyJsonParseOnly (benchmark::State& state)
    {
        const auto& text = replyText();

        for (auto _ : state)
            benchmark::DoNotOptimize (parsed (text));

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }

    void BM_ReplyParsing (benchmark::State& state)
    {
        const auto& text = replyText();

        for (auto _ : state)
        {
            const auto reply = parsed (text);
            const auto conversation = oq::Conversation::fromVar (reply["conversation"]);
            std::vector<std::shared_ptr<oq::Round>> rounds;

            if (const auto* elements = reply["rounds"].getArray())
            {
                rounds.reserve ((size_t) elements->size());

                for (const auto& element : *elements)
                    rounds.push_back (oq::Round::fromVar (element));
            }

            if (conversation->roundIds.size() != (size_t) roundCount || rounds.size() != (size_t) roundCount)
                state.SkipWithError ("the reply did not give 1000 rounds");

            benchmark::DoNotOptimize (rounds.data());
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }
} // namespace

BENCHMARK (BM_ReplyJsonParseOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReplyParsing)->Unit (benchmark::kMillisecond);
