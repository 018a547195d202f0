// Dataset upload: 2000 presets of 500 parameters (about 40 MiB of JSON text) through
// OqApi::uploadDataset, with the record from the loopback fake and the content sent to a
// receiver that keeps none of it. Two figures: the peak resident memory beyond what the
// process held when the upload began (the examples already made), against the size of
// the content's text; and the longest host-loop call during the upload, against the
// longest one while idle for as long.

#include "DiscardingHttpSink.h"
#include "RunScale.h"
#include "platform/SettingsFolder.h"
#include "service/OqApi.h"

#include "FakeServices.h"
#include "HostPump.h"

#include <benchmark/benchmark.h>
#include <liboq.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    int presetCount() { return oqbench::scaledCount (2000, 20); }
    constexpr int parameterCount = 500;

    /** The examples as the generate step makes them. */
    juce::var makeExamples()
    {
        juce::Random random (17);
        juce::Array<juce::var> examples;

        for (int i = 0; i < presetCount(); ++i)
        {
            auto* settings = new juce::DynamicObject();
            const juce::var settingsValue (settings);

            for (int p = 0; p < parameterCount; ++p)
                settings->setProperty ("parameter_" + juce::String (p).paddedLeft ('0', 3), random.nextDouble());

            auto* example = new juce::DynamicObject();
            const juce::var exampleValue (example);
            example->setProperty ("name", "Preset " + juce::String (i + 1));
            example->setProperty ("category", "Pads");
            example->setProperty ("tags", juce::Array<juce::var> { "warm", "slow" });
            example->setProperty ("settings", settingsValue);
            examples.add (exampleValue);
        }

        return examples;
    }

    /** A field of /proc/self/status in bytes, e.g. "VmRSS" or "VmHWM"; -1 when absent. */
    double statusBytes (const std::string& field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
        {
            if (line.rfind (field + ":", 0) == 0)
            {
                std::istringstream value (line.substr (field.size() + 1));
                double kilobytes = -1.0;
                value >> kilobytes;
                return kilobytes * 1024.0;
            }
        }

        return -1.0;
    }

    // The peak resident set starts again from the current one.
    bool resetPeakMemory()
    {
        std::ofstream clearRefs ("/proc/self/clear_refs");
        clearRefs << "5";
        clearRefs.close();
        return ! clearRefs.fail();
    }

    /** Calls the host loop as a host does, every millisecond, until done holds or
        timeoutMs passed; returns the longest call in nanoseconds. */
    double longestPumpUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
        double longest = 0.0;

        while (! done() && Clock::now() < deadline)
        {
            const auto start = Clock::now();
            oq::OqPumpMessages (0);
            longest = std::max (longest, (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return longest;
    }

    void BM_DatasetUpload (benchmark::State& state)
    {
        oqfake::FakeServices services;
        oqbench::DiscardingHttpSink sink;

        if (! services.start() || ! sink.isListening())
        {
            state.SkipWithError ("the loopback fake or the receiver did not start");
            return;
        }

        services.scriptServiceReply (oqfake::Route::post ("products/*/datasets"),
                                     [url = sink.url ("upload/bench")] (oqfake::Reply r) { return r.withMember ("url", url); },
                                     oqfake::Times::always());

        const auto tokens = services.issueTokens();

        if (! oq::getSettingsFolder().getChildFile (".benchupload.session").replaceWithText (juce::String (tokens.toJson().dump())))
        {
            state.SkipWithError ("cannot write the session file");
            return;
        }

        int minimum = 0, maximum = 0;
        oq::GetOqAbiVersionRange (&minimum, &maximum);
        const auto base = services.baseUrl() + "/";
        const oq::ApiConfig config { base.c_str(), base.c_str(), base.c_str(), "bench-client", "benchupload" };
        auto* api = oq::CreateApi (&config, maximum);

        if (api == nullptr || api->getAuth()->getState() != oq::Auth::State::signedIn)
        {
            state.SkipWithError ("no signed-in API");
            oq::ReleaseApi (api);
            oqhost::pumpUntilShutDown (&oq::OqPumpMessages);
            return;
        }

        const auto examples = makeExamples();
        const juce::var schema (new juce::DynamicObject());

        for (auto _ : state)
        {
            if (! resetPeakMemory())
            {
                state.SkipWithError ("cannot reset the peak memory (/proc/self/clear_refs)");
                break;
            }

            const auto atStart = statusBytes ("VmRSS");
            const auto uploadStart = Clock::now();
            auto finished = std::make_shared<int> (0);
            auto failure = std::make_shared<juce::String>();

            api->uploadDataset ("bench", "Bench pads", "", schema, "", examples,
                                [finished] (std::shared_ptr<oq::Dataset>) { ++*finished; },
                                [finished, failure] (std::optional<int>, std::optional<int>, const juce::String& message)
                                {
                                    *failure = message;
                                    ++*finished;
                                });

            const auto longestBusy = longestPumpUntil ([finished] { return *finished > 0; }, 120000);
            const auto peak = statusBytes ("VmHWM");
            const auto uploadTime = Clock::now() - uploadStart;

            if (*finished == 0 || failure->isNotEmpty() || sink.requestsAnswered() == 0)
            {
                state.SkipWithError (("the upload did not succeed: " + failure->toStdString()).c_str());
                break;
            }

            const auto idleUntil = Clock::now() + uploadTime;
            const auto longestIdle = longestPumpUntil ([idleUntil] { return Clock::now() >= idleUntil; }, 120000);

            state.counters["content_bytes"] = (double) sink.lastBodyBytes();
            state.counters["peak_beyond_start_bytes"] = peak - atStart;
            state.counters["longest_pump_ns"] = longestBusy;
            state.counters["longest_idle_pump_ns"] = longestIdle;
        }

        oq::ReleaseApi (api);
        oqhost::pumpUntilShutDown (&oq::OqPumpMessages);
    }
} // namespace

BENCHMARK (BM_DatasetUpload)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
