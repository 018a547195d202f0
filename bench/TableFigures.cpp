#include "Figure.h"

namespace oqbench
{

const std::vector<Figure>& tableFigures()
{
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
        { "  of which beyond juce::WebInputStream: throughput",
          Measure::counterOf ("BM_TransportGets", "requests_per_s", Unit::perSecond),
          Measure::counterOf ("BM_JuceStreamGets", "requests_per_s", Unit::perSecond),
          Target::ratioAtLeast (0.8) },
        { "  of which beyond juce::WebInputStream: median latency",
          Measure::counterOf ("BM_TransportGets", "median_latency_ns", Unit::nanoseconds),
          Measure::counterOf ("BM_JuceStreamGets", "median_latency_ns", Unit::nanoseconds),
          Target::addedBelow (1.0e6) },
        { "Schema hash: 5000 parameters",
          Measure::cpuTime ("BM_SchemaHash"), Measure::cpuTime ("BM_SchemaWriteAndXxh3Only"),
          Target::ratioAtMost (1.2) },
    };

    return figures;
}

} // namespace oqbench
