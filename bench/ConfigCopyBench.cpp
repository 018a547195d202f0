// Configuration strings: CreateApi with a base URL of 1 MB, against one of 256 KB. The
// strings are copied during the call: a copy in linear time makes the ratio at most
// four, one that grows with the square of the length sixteen.

#include "HostPump.h"

#include <benchmark/benchmark.h>

#include <liboq.h>

#include <chrono>
#include <string>

namespace
{
    void createAndRelease (benchmark::State& state, const std::string& assistantUrl)
    {
        const oq::ApiConfig config { assistantUrl.c_str(), "http://127.0.0.1:9", "http://127.0.0.1:9", "client", "bench" };

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            auto* api = oq::CreateApi (&config, 4);
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

            if (api == nullptr)
            {
                state.SkipWithError ("CreateApi failed");
                break;
            }

            oq::ReleaseApi (api);
            oqhost::pumpUntilShutDown (&oq::OqPumpMessages);
        }
    }

    void BM_CreateApiWithALongUrl (benchmark::State& state)
    {
        createAndRelease (state, "http://" + std::string (1 << 20, 'a') + ".example");
    }

    void BM_CreateApiWithAQuarterOfTheUrl (benchmark::State& state)
    {
        createAndRelease (state, "http://" + std::string (1 << 18, 'a') + ".example");
    }
} // namespace

BENCHMARK (BM_CreateApiWithALongUrl)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CreateApiWithAQuarterOfTheUrl)->UseManualTime()->Unit (benchmark::kMillisecond);
