// The host loop: how often an idle assistant wakes it (against the API object alone,
// whose sign-in poll wakes it every few seconds), and the longest single pump call while
// host threads call without pause (against the longest pump call of an idle loop).
// The floods need no window: setBounds before the window exists only stores the bounds.

#include "BenchHost.h"
#include "HostPump.h"
#include "RunScale.h"
#include "platform/HostLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    const char* const schemaJson = R"({"type": "object", "properties": {"gain": {"type": "number"}}})";
    const char* const defaultSettingsJson = R"({"gain": 0.5})";

    // Sleeps on the loop's descriptors for periodMs as a poll-based host does, pumping
    // whenever one is ready; returns how often one was.
    void countIdleWakeUps (benchmark::State& state)
    {
        const auto periodMs = oqbench::scaledCount (6000, 200);
        oqbench::pumpPendingMessages();

        for (auto _ : state)
            state.counters["wake_ups_per_s"] = oqhost::countWakeUps (&oq::platform::messageFds, &oq::platform::pumpMessages, periodMs) * 1000.0 / periodMs;
    }

    void BM_IdleAssistantWakeUps (benchmark::State& state)
    {
        oqbench::BenchAssistant assistant (schemaJson, defaultSettingsJson);

        if (assistant.server() == nullptr)
        {
            state.SkipWithError ("no assistant server");
            return;
        }

        countIdleWakeUps (state);
    }

    void BM_IdleApiWakeUps (benchmark::State& state)
    {
        int minimum = 0, maximum = 0;
        oq::GetOqAbiVersionRange (&minimum, &maximum);
        const oq::ApiConfig config { "http://127.0.0.1:9/assistant/", "http://127.0.0.1:9/account/",
                                     "http://127.0.0.1:9/signin", "bench-client", "bench" };
        auto* api = oq::CreateApi (&config, maximum);
        countIdleWakeUps (state);
        oq::ReleaseApi (api);
        oqbench::pumpPendingMessages();
    }

    enum Flood
    {
        none,
        setBounds,
        startNewConversation,
        parameterChanged
    };

    // The longest of many pump calls while host threads flood one slot.
    void BM_LongestPump (benchmark::State& state)
    {
        oqbench::BenchAssistant assistant (schemaJson, defaultSettingsJson);
        auto* server = assistant.server();

        if (server == nullptr)
        {
            state.SkipWithError ("no assistant server");
            return;
        }

        const auto flood = (Flood) state.range (0);
        const std::function<void (int)> calls[] = {
            [] (int) {},
            [server] (int i) { server->setBounds (i % 100, 0, 300, 200); },
            [server] (int) { server->startNewConversation ("flood"); },
            [server] (int i) { server->parameterChanged (i % 2 == 0 ? "gain" : "cutoff"); },
        };
        const auto threadCount = flood == parameterChanged ? 8 : flood == none ? 0 : 1;
        const auto pumpCalls = oqbench::scaledCount (2000, 50);

        for (auto _ : state)
        {
            std::atomic<bool> stop { false };
            std::vector<std::thread> threads;

            for (int t = 0; t < threadCount; ++t)
                threads.emplace_back ([&]
                {
                    for (int i = 0; ! stop.load(); ++i)
                        calls[flood] (i);
                });

            double longest = 0.0;

            for (int i = 0; i < pumpCalls; ++i)
            {
                const auto start = Clock::now();
                oq::platform::pumpMessages (0);
                longest = std::max (longest, (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count());
            }

            stop = true;

            for (auto& thread : threads)
                thread.join();

            oqbench::pumpPendingMessages();
            state.counters["longest_pump_ns"] = longest;
        }
    }
} // namespace

BENCHMARK (BM_IdleAssistantWakeUps)->Iterations (1)->UseRealTime();
BENCHMARK (BM_IdleApiWakeUps)->Iterations (1)->UseRealTime();
BENCHMARK (BM_LongestPump)->Arg (none)->Arg (setBounds)->Arg (startNewConversation)->Arg (parameterChanged)->Iterations (1)->UseRealTime();
