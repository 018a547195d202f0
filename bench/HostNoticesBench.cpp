// Host notices: parameterChanged from 1, 4 and 8 host threads at once, against the same
// threads each doing a 128-byte copy and one atomic add on a shared counter. A round
// spreads one ring's worth of distinct names (256) over the threads; between rounds the
// message thread drains, as its timer does between a host's bursts, so every notice
// finds room in the ring.
// The mean per call comes from bursts timed by the thread's CPU clock, so that a busy
// machine's preemptions do not count; the 99th percentile from rounds in which every call
// is timed on its own by the wall clock, its own cost and any preemption included. Also the message-thread
// time to drain a full ring.

#include "BenchHost.h"
#include "RunScale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int ringSlots = 256;
    constexpr size_t nameBytes = 128;

    const char* const schemaJson = R"({"type": "object", "properties": {"gain": {"type": "number"}}})";
    const char* const defaultSettingsJson = R"({"gain": 0.5})";

    double nanosecondsSince (Clock::time_point start)
    {
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
    }

    double threadCpuNanoseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
    }

    // What one reading of the thread's CPU clock adds to a burst: a system call, which
    // would weigh on bursts of 32 calls.
    double threadCpuClockCost()
    {
        auto cheapest = 1.0e9;

        for (int i = 0; i < 64; ++i)
        {
            const auto start = threadCpuNanoseconds();
            cheapest = std::min (cheapest, threadCpuNanoseconds() - start);
        }

        return cheapest;
    }

    // 256 distinct names, each in a buffer of 128 bytes so that the baseline may copy all of it.
    struct NameTable
    {
        NameTable()
        {
            for (int i = 0; i < ringSlots; ++i)
            {
                const auto name = "osc" + std::to_string (i % 4) + "_param_" + std::to_string (i);
                std::memcpy (names[(size_t) i].data(), name.c_str(), name.size() + 1);
            }
        }

        const char* operator[] (int index) const { return names[(size_t) index].data(); }

        std::array<std::array<char, nameBytes>, ringSlots> names {};
    };

    const NameTable& nameTable()
    {
        static const NameTable table;
        return table;
    }

    struct ThreadResult
    {
        double burstNanoseconds = 0.0;
        double burstCalls = 0.0;
        std::vector<double> callNanoseconds;
    };

    double percentile (std::vector<double> values, double fraction)
    {
        const auto index = std::min (values.size() - 1, (size_t) (fraction * (double) values.size()));
        std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
        return values[index];
    }

    /** Runs the rounds: notice (thread, name) on every host thread, then betweenRounds on
        this (the message) thread once all host threads have ended the round. */
    template <typename Notice, typename BetweenRounds>
    void runRounds (benchmark::State& state, Notice notice, BetweenRounds betweenRounds)
    {
        const auto threadCount = (int) state.range (0);
        const auto callsPerThread = ringSlots / threadCount;
        const auto roundsOfEachKind = oqbench::scaledCount (2000, 10);
        const auto& names = nameTable();

        for (auto _ : state)
        {
            std::vector<ThreadResult> results ((size_t) threadCount);
            std::mutex lock;
            std::condition_variable roundStarted;
            int round = 0;
            std::atomic<int> finished { 0 };
            std::vector<std::thread> hostThreads;

            for (int t = 0; t < threadCount; ++t)
            {
                hostThreads.emplace_back ([&, t]
                {
                    auto& result = results[(size_t) t];
                    result.callNanoseconds.reserve ((size_t) (roundsOfEachKind * callsPerThread));
                    const auto clockCost = threadCpuClockCost();

                    for (int seen = 1; seen <= 2 * roundsOfEachKind; ++seen)
                    {
                        {
                            std::unique_lock<std::mutex> guard (lock);
                            roundStarted.wait (guard, [&] { return round >= seen; });
                        }

                        const auto first = t * callsPerThread;

                        if (seen <= roundsOfEachKind)
                        {
                            const auto start = threadCpuNanoseconds();

                            for (int i = 0; i < callsPerThread; ++i)
                                notice (t, names[first + i]);

                            result.burstNanoseconds += threadCpuNanoseconds() - start - clockCost;
                            result.burstCalls += callsPerThread;
                        }
                        else
                        {
                            for (int i = 0; i < callsPerThread; ++i)
                            {
                                const auto start = Clock::now();
                                notice (t, names[first + i]);
                                result.callNanoseconds.push_back (nanosecondsSince (start));
                            }
                        }

                        ++finished;
                    }
                });
            }

            for (int r = 1; r <= 2 * roundsOfEachKind; ++r)
            {
                {
                    std::lock_guard<std::mutex> guard (lock);
                    round = r;
                }

                roundStarted.notify_all();

                while (finished.load() < r * threadCount)
                    std::this_thread::yield();

                betweenRounds();
            }

            for (auto& thread : hostThreads)
                thread.join();

            double burstNanoseconds = 0.0, burstCalls = 0.0;
            std::vector<double> callNanoseconds;

            for (const auto& result : results)
            {
                burstNanoseconds += result.burstNanoseconds;
                burstCalls += result.burstCalls;
                callNanoseconds.insert (callNanoseconds.end(), result.callNanoseconds.begin(), result.callNanoseconds.end());
            }

            state.counters["ns_per_call"] = burstNanoseconds / burstCalls;
            state.counters["p50_ns"] = percentile (callNanoseconds, 0.50);
            state.counters["p99_ns"] = percentile (callNanoseconds, 0.99);
        }
    }

    void BM_HostNotices (benchmark::State& state)
    {
        oqbench::BenchAssistant assistant (schemaJson, defaultSettingsJson);
        auto* server = dynamic_cast<oq::OqAssistantServer*> (assistant.server());

        if (server == nullptr)
        {
            state.SkipWithError ("no assistant server");
            return;
        }

        runRounds (state, [server] (int, const char* name) { server->parameterChanged (name); },
                   [server] { server->drainParameterNames(); });
    }

    void BM_NoticeCopyAndAdd (benchmark::State& state)
    {
        struct alignas (64) Slot
        {
            char text[nameBytes];
        };

        std::vector<Slot> copies ((size_t) state.range (0));
        std::atomic<uint64_t> sharedCounter { 0 };

        runRounds (state,
                   [&] (int thread, const char* name)
                   {
                       std::memcpy (copies[(size_t) thread].text, name, nameBytes);
                       benchmark::ClobberMemory();
                       sharedCounter.fetch_add (1, std::memory_order_acq_rel);
                   },
                   [] {});
    }

    // One full ring of distinct names, then the message thread's drain of it into the
    // user-modification round of the current conversation.
    void BM_DrainFullRing (benchmark::State& state)
    {
        oqbench::BenchAssistant assistant (schemaJson, defaultSettingsJson);
        auto* server = dynamic_cast<oq::OqAssistantServer*> (assistant.server());

        if (server == nullptr)
        {
            state.SkipWithError ("no assistant server");
            return;
        }

        juce::var reply;
        juce::JSON::parse (oqbench::conversationReplyText(), reply);
        const auto conversation = oqbench::openConversation (*server, oqbench::readConversationReply (reply));
        const auto& names = nameTable();

        for (auto _ : state)
        {
            for (int i = 0; i < ringSlots; ++i)
                server->parameterChanged (names[i]);

            const auto start = Clock::now();
            server->drainParameterNames();
            state.SetIterationTime (nanosecondsSince (start) / 1.0e9);
        }

        if (conversation->getPendingRounds().empty())
            state.SkipWithError ("the drain made no user-modification round");
    }
} // namespace

BENCHMARK (BM_HostNotices)->Arg (1)->Arg (4)->Arg (8)->Iterations (1)->UseRealTime();
BENCHMARK (BM_NoticeCopyAndAdd)->Arg (1)->Arg (4)->Arg (8)->Iterations (1)->UseRealTime();
BENCHMARK (BM_DrainFullRing)->UseManualTime()->Unit (benchmark::kMicrosecond);
