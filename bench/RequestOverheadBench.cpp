// 2000 unsigned GETs of a small JSON reply through the transport (scheduler queue, worker,
// JSON parse, message thread, host loop), against two baselines of 2000 GETs from six
// threads to the same loopback fake: plain libcurl with a new handle (so a new
// connection) per request, and plain libcurl with one handle per thread that keeps its
// connection, the best a hand-written client gets. All keep six requests in flight, so a
// request's latency is its own and not its wait in a queue. Each run counts the
// connections the fake accepted. A run of the library's HTTP stream alone from six
// threads, on one connection share, splits the difference between what the transport
// adds and what the stream it rests on costs.

#include "HostMessageThread.h"
#include "RunScale.h"
#include "platform/ConnectionShare.h"
#include "platform/HttpStream.h"
#include "service/ApiTransport.h"
#include "service/RequestScheduler.h"

#include "FakeServices.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // A smoke run sends a few.
    int requestCount() { return oqbench::scaledCount (2000, 24); }
    constexpr int inFlight = 6;
    constexpr const char* replyPath = "bench/small-reply";

    double nanosecondsBetween (Clock::time_point start, Clock::time_point end)
    {
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count();
    }

    double median (std::vector<double> values)
    {
        std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) (values.size() / 2), values.end());
        return values[values.size() / 2];
    }

    /** The fake with one route that answers every GET with the same small object. */
    struct SmallReplyService
    {
        SmallReplyService()
        {
            started = services.start();
            services.script (oqfake::Route::get (replyPath),
                             oqfake::Reply::raw (200, R"({"id": "round-1", "role": "assistant", "ok": true})"),
                             oqfake::Times::always());
        }

        std::string url() const { return services.baseUrl() + "/" + replyPath; }

        oqfake::FakeServices services;
        bool started = false;
    };

    void reportRun (benchmark::State& state, double wallNanoseconds, std::vector<double> latencies, std::size_t connections)
    {
        state.counters["requests_per_s"] = (double) latencies.size() / (wallNanoseconds / 1.0e9);
        state.counters["median_latency_ns"] = median (std::move (latencies));
        state.counters["connections"] = (double) connections;
    }

    //==============================================================================
    size_t appendToString (char* data, size_t size, size_t count, void* text)
    {
        static_cast<std::string*> (text)->append (data, size * count);
        return size * count;
    }

    bool getWith (CURL* curl, const std::string& url)
    {
        std::string body;
        curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt (curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &appendToString);
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, &body);

        long status = 0;
        return curl_easy_perform (curl) == CURLE_OK
               && curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK
               && status == 200 && ! body.empty();
    }

    bool plainGet (const std::string& url)
    {
        auto* curl = curl_easy_init();

        if (curl == nullptr)
            return false;

        const auto ok = getWith (curl, url);
        curl_easy_cleanup (curl);
        return ok;
    }

    // One handle per thread, kept (with its connection) until the thread ends.
    bool reusingGet (const std::string& url)
    {
        struct ThreadHandle
        {
            ~ThreadHandle() { curl_easy_cleanup (curl); }
            CURL* curl = curl_easy_init();
        };

        thread_local ThreadHandle handle;
        return handle.curl != nullptr && getWith (handle.curl, url);
    }

    // Six threads taking the next request number until all are sent, each timing its own.
    template <typename Get>
    void runFromSixThreads (benchmark::State& state, const char* name, Get get)
    {
        SmallReplyService service;

        if (! service.started)
        {
            state.SkipWithError ("the loopback fake did not start");
            return;
        }

        const auto url = service.url();
        const auto count = requestCount();

        for (auto _ : state)
        {
            const auto connectionsBefore = service.services.connections().size();
            std::vector<double> latencies ((size_t) count);
            std::atomic<int> next { 0 };
            std::atomic<int> failures { 0 };
            std::vector<std::thread> threads;
            const auto start = Clock::now();

            for (int t = 0; t < inFlight; ++t)
            {
                threads.emplace_back ([&]
                {
                    for (auto index = next++; index < count; index = next++)
                    {
                        const auto sent = Clock::now();

                        if (! get (url))
                            ++failures;

                        latencies[(size_t) index] = nanosecondsBetween (sent, Clock::now());
                    }
                });
            }

            for (auto& thread : threads)
                thread.join();

            const auto wall = nanosecondsBetween (start, Clock::now());

            if (failures > 0)
            {
                state.SkipWithError ((std::string ("a GET failed: ") + name).c_str());
                return;
            }

            reportRun (state, wall, std::move (latencies), service.services.connections().size() - connectionsBefore);
        }
    }

    void BM_PlainCurlGets (benchmark::State& state)
    {
        curl_global_init (CURL_GLOBAL_ALL);
        runFromSixThreads (state, "plain libcurl", &plainGet);
    }

    void BM_ReusingCurlGets (benchmark::State& state)
    {
        curl_global_init (CURL_GLOBAL_ALL);
        runFromSixThreads (state, "libcurl reusing a handle per thread", &reusingGet);
    }

    bool httpStreamGet (const std::string& url)
    {
        static const auto share = std::make_shared<oq::platform::ConnectionShare>();
        oq::platform::HttpStream stream (juce::URL (juce::String (url)), false, {}, share);

        if (! stream.connect() || stream.getStatusCode() != 200)
            return false;

        return stream.readEntireStreamAsString().isNotEmpty();
    }

    void BM_HttpStreamGets (benchmark::State& state)
    {
        runFromSixThreads (state, "oq::platform::HttpStream", &httpStreamGet);
    }

    //==============================================================================
    void BM_TransportGets (benchmark::State& state)
    {
        SmallReplyService service;

        if (! service.started)
        {
            state.SkipWithError ("the loopback fake did not start");
            return;
        }

        oqbench::HostMessageThread messageThread;
        auto scheduler = std::make_shared<oq::RequestScheduler> (inFlight);
        const juce::URL base (juce::String (service.services.baseUrl()));
        const auto count = requestCount();

        for (auto _ : state)
        {
            const auto connectionsBefore = service.services.connections().size();
            std::vector<double> latencies ((size_t) count);
            int sent = 0, delivered = 0, failures = 0;
            std::function<void()> sendNext;

            // Each delivery on the message thread sends the next request, as a client does.
            sendNext = [&]
            {
                const auto index = (size_t) sent++;
                const auto sentAt = Clock::now();

                oq::sendApiRequest (scheduler, nullptr, base, replyPath, "GET", {},
                                    [&, index, sentAt] (int status, const juce::var& reply)
                                    {
                                        latencies[index] = nanosecondsBetween (sentAt, Clock::now());
                                        failures += (status != 200 || ! reply.isObject()) ? 1 : 0;
                                        ++delivered;

                                        if (sent < count)
                                            sendNext();
                                    },
                                    [&] (const juce::String&)
                                    {
                                        ++failures;
                                        ++delivered;

                                        if (sent < count)
                                            sendNext();
                                    });
            };

            const auto start = Clock::now();

            for (int i = 0; i < inFlight; ++i)
                sendNext();

            const auto finished = messageThread.pumpUntil ([&] { return delivered == count; }, 120000);
            const auto wall = nanosecondsBetween (start, Clock::now());

            if (! finished || failures > 0)
            {
                state.SkipWithError ("a GET through the transport failed or did not finish");
                break;
            }

            reportRun (state, wall, std::move (latencies), service.services.connections().size() - connectionsBefore);
        }

        scheduler->shutdown (10000);
    }
} // namespace

BENCHMARK (BM_PlainCurlGets)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReusingCurlGets)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HttpStreamGets)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TransportGets)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
