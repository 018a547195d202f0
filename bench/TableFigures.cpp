/*
 * Lists the benchmark comparisons to report, as data without any measuring of its own. An entry
 * joins a title, the measure of interest, the measure it is set against and a target. Measures
 * refer to benchmarks and their counters by text, so the link to the code that registers them is
 * checked by no compiler. An entry with nothing to compare against uses Measure::none() and is
 * only shown.
 */
#include "Figure.h"

namespace oqbench
{

// The vector is built on the first call and shared by later ones; the reference stays valid until
// the program's static objects are destroyed, so callers need no copy.
const std::vector<Figure>& tableFigures()
{
    // Names have to match the registered function and its state.counters key exactly, as
    // "heap_per_round" does in BM_ConversationMemory. Start-up is read as real time because
    // UseManualTime reports the time set by hand there; CPU time would also include tearing the
    // objects down. The host notice entries pass the thread count as text, "1", "4" or "8", and
    // only the single-thread mean has a limit. Latency limits are in the counter's unit: 1.0e6
    // nanoseconds is 1 ms. Titles that start with two spaces continue the entry above them, so the
    // order matters.
    static const std::vector<Figure> figures {
        { "Reply parsing: 1000 rounds through the record parsers",
          Measure::cpuTime ("BM_ReplyParsing"), Measure::cpuTime ("BM_ReplyJsonParseOnly"),
          Target::ratioAtMost (1.5) },
        { "Request overhead: throughput of 2000 GETs, six in flight",
          Measure::counterOf ("BM_TransportGets", "requests_per_s", Unit::perSecond),
          Measure::counterOf ("BM_PlainCurlGets", "requests_per_s", Unit::perSecond),
          Target::ratioAtLeast (0.8) },
        { "Request overhead: median latency per GET",
          Measure::counterOf ("BM_TransportGets", "median_latency_ns", Unit::nanoseconds),
          Measure::counterOf ("BM_PlainCurlGets", "median_latency_ns", Unit::nanoseconds),
          Target::addedBelow (1.0e6) },
        { "  of which beyond the HTTP stream: throughput",
          Measure::counterOf ("BM_TransportGets", "requests_per_s", Unit::perSecond),
          Measure::counterOf ("BM_HttpStreamGets", "requests_per_s", Unit::perSecond),
          Target::ratioAtLeast (0.8) },
        { "  of which beyond the HTTP stream: median latency",
          Measure::counterOf ("BM_TransportGets", "median_latency_ns", Unit::nanoseconds),
          Measure::counterOf ("BM_HttpStreamGets", "median_latency_ns", Unit::nanoseconds),
          Target::addedBelow (1.0e6) },
        { "Schema hash: 5000 parameters",
          Measure::cpuTime ("BM_SchemaHash"), Measure::cpuTime ("BM_SchemaWriteAndXxh3Only"),
          Target::ratioAtMost (1.2) },
        { "Host notices: parameterChanged, 1 host thread",
          Measure::counterOf ("BM_HostNotices", "ns_per_call", Unit::nanoseconds, "1"),
          Measure::counterOf ("BM_NoticeCopyAndAdd", "ns_per_call", Unit::nanoseconds, "1"),
          Target::ratioAtMost (2.0) },
        { "  99th percentile, 1 host thread",
          Measure::counterOf ("BM_HostNotices", "p99_ns", Unit::nanoseconds, "1"),
          Measure::counterOf ("BM_NoticeCopyAndAdd", "p99_ns", Unit::nanoseconds, "1"),
          Target::shownOnly() },
        { "Host notices: parameterChanged, 4 host threads",
          Measure::counterOf ("BM_HostNotices", "ns_per_call", Unit::nanoseconds, "4"),
          Measure::counterOf ("BM_NoticeCopyAndAdd", "ns_per_call", Unit::nanoseconds, "4"),
          Target::shownOnly() },
        { "  99th percentile, 4 host threads",
          Measure::counterOf ("BM_HostNotices", "p99_ns", Unit::nanoseconds, "4"),
          Measure::counterOf ("BM_NoticeCopyAndAdd", "p99_ns", Unit::nanoseconds, "4"),
          Target::shownOnly() },
        { "Host notices: parameterChanged, 8 host threads",
          Measure::counterOf ("BM_HostNotices", "ns_per_call", Unit::nanoseconds, "8"),
          Measure::counterOf ("BM_NoticeCopyAndAdd", "ns_per_call", Unit::nanoseconds, "8"),
          Target::shownOnly() },
        { "  99th percentile, 8 host threads",
          Measure::counterOf ("BM_HostNotices", "p99_ns", Unit::nanoseconds, "8"),
          Measure::counterOf ("BM_NoticeCopyAndAdd", "p99_ns", Unit::nanoseconds, "8"),
          Target::shownOnly() },
        { "Host notices: message-thread drain of a full ring into one round",
          Measure::realTime ("BM_DrainFullRing"), Measure::none(), Target::shownOnly() },
        { "Start-up: CreateApi and CreateAssistantServer to the first applySettings",
          Measure::realTime ("BM_StartUpToFirstSettings"), Measure::realTime ("BM_JuceGuiInitialiseOnly"),
          Target::shownOnly() },
        { "Memory: heap kept per round of 1000, against its settings text",
          Measure::counterOf ("BM_ConversationMemory", "heap_per_round", Unit::bytes),
          Measure::counterOf ("BM_ConversationMemory", "settings_text_per_round", Unit::bytes),
          Target::addedBelow (4096.0) },
        { "History: 5000 entries laid out again on the screen, against off the desktop",
          Measure::realTime ("BM_HistoryLayoutOnScreen"), Measure::realTime ("BM_HistoryLayoutOffScreen"),
          Target::ratioAtMost (1.5) },
        { "History: 5000 entries made again on the screen",
          Measure::realTime ("BM_HistoryRebuildOnScreen"), Measure::none(), Target::shownOnly() },
    };

    // Entries keep the order written above, which the indented titles depend on.
    return figures;
}

} // namespace oqbench
