// A conversation reply of 1000 rounds read into its records, against parsing its text alone.

#include "ConversationReply.h"

#include <benchmark/benchmark.h>

namespace
{
    // Both benchmarks parse through this, so their times differ by the cost of reading the
    // records.
    juce::var parsed (const juce::String& text)
    {
        juce::var json;
        const auto result = juce::JSON::parse (text, json);
        benchmark::DoNotOptimize (result);
        return json;
    }

    void BM_ReplyJsonParseOnly (benchmark::State& state)
    {
        // Fetched before the loop, so making the text is not timed.
        const auto& text = oqbench::conversationReplyText();

        for (auto _ : state)
            benchmark::DoNotOptimize (parsed (text));

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }

    void BM_ReplyParsing (benchmark::State& state)
    {
        const auto& text = oqbench::conversationReplyText();

        for (auto _ : state)
        {
            // The temporary var and the records are both destroyed inside the iteration, so their
            // release is timed too.
            const auto records = oqbench::readConversationReply (parsed (text));

            // Checks both places a round appears, so that a reply read only in part cannot pass as
            // a fast run.
            if (records.conversation->roundIds.size() != (size_t) oqbench::conversationRoundCount
                || records.rounds.size() != (size_t) oqbench::conversationRoundCount)
                state.SkipWithError ("the reply did not give 1000 rounds");

            benchmark::DoNotOptimize (records.rounds.data());
        }

        // Ten passes over 2 MB would count as 20 MB.
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }
} // namespace

BENCHMARK (BM_ReplyJsonParseOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReplyParsing)->Unit (benchmark::kMillisecond);
