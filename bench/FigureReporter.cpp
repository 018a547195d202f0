/*
 * Collects benchmark runs as they finish and turns them into a table of figures against baselines.
 * ReportRuns stores the usable runs and still passes them all to the console reporter. Finalize,
 * called by the benchmark library after the last run, looks up each figure's measures with read,
 * formats and judges them, and prints the rows. Values travel in base units (nanoseconds, bytes)
 * until they are formatted, so figures from runs with different time units can be compared.
 */
#include "FigureReporter.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace oqbench
{
namespace
{
    // Keeps about three significant digits: 9.876 prints as 9.88, 45.67 as 45.7 and 123.4 as 123.
    std::string formatted (double value, const char* suffix)
    {
        char text[64];
        std::snprintf (text, sizeof (text), value < 10.0 ? "%.2f %s" : value < 100.0 ? "%.1f %s" : "%.0f %s",
                       value, suffix);
        return text;
    }

    // Picks the largest unit that leaves at least one whole: 1,500,000 ns gives 1.50 ms, and 1536
    // bytes give 1.50 KiB. Smaller values stay in the base unit.
    std::string formatted (double value, Unit unit)
    {
        switch (unit)
        {
            case Unit::nanoseconds:
                if (value >= 1.0e9)   return formatted (value / 1.0e9, "s");
                if (value >= 1.0e6)   return formatted (value / 1.0e6, "ms");
                if (value >= 1.0e3)   return formatted (value / 1.0e3, "us");
                return formatted (value, "ns");

            case Unit::bytes:
                if (value >= 1048576.0) return formatted (value / 1048576.0, "MiB");
                if (value >= 1024.0)    return formatted (value / 1024.0, "KiB");
                return formatted (value, "B");

            case Unit::perSecond:
                return formatted (value, "/s");

            case Unit::connections:
                return formatted (value, "conn.");
        }

        return {};
    }

    // unit is the value's unit and matters only for addedBelow, whose limit is an amount and not a
    // factor: 5,000,000 in nanoseconds reads "+ < 5.00 ms", while a ratio limit of 4 reads "<=
    // 4x".
    std::string describe (const Target& target, Unit unit)
    {
        std::ostringstream text;

        switch (target.kind)
        {
            case Target::Kind::ratioAtMost:  text << "<= " << target.limit << "x"; break;
            case Target::Kind::ratioAtLeast: text << ">= " << target.limit << "x"; break;
            case Target::Kind::addedBelow:   text << "+ < " << formatted (target.limit, unit); break;
            case Target::Kind::none:         text << "-"; break;
        }

        return text.str();
    }

    // Multiplies the limit by the baseline instead of dividing, so a zero baseline needs no
    // special case. With limit 4 and baseline 100, a value of 400 is met and 401 is missed. The
    // ratio limits are inclusive; addedBelow is strict.
    const char* verdict (const Target& target, double value, double baseline)
    {
        switch (target.kind)
        {
            case Target::Kind::ratioAtMost:  return value <= target.limit * baseline ? "met" : "MISSED";
            case Target::Kind::ratioAtLeast: return value >= target.limit * baseline ? "met" : "MISSED";
            case Target::Kind::addedBelow:   return value - baseline < target.limit ? "met" : "MISSED";
            case Target::Kind::none:         return "";
        }

        return "";
    }

    // widths needs an entry for each cell. setw applies to the next output only, so it is set
    // again for every cell.
    void printRow (std::ostream& out, const std::vector<std::string>& cells, const std::vector<size_t>& widths)
    {
        for (size_t i = 0; i < cells.size(); ++i)
            out << (i == 0 ? "" : "  ") << std::left << std::setw ((int) widths[i]) << cells[i];

        out << '\n';
    }
} // namespace

FigureReporter::FigureReporter (std::vector<Figure> figuresToPrint, OutputOptions options, std::ostream& table)
    : ConsoleReporter (options),
      figures (std::move (figuresToPrint)),
      tableStream (table)
{
}

void FigureReporter::ReportRuns (const std::vector<Run>& runs)
{
    for (const auto& run : runs)
    {
        // Stays true once a run has failed, whatever the later runs report.
        runFailed = runFailed || run.error_occurred;

        // With repetitions the library also reports aggregates such as the mean and the deviation.
        // They are left out, since read takes a minimum and a small deviation would win it.
        if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
            collected.push_back (run);
    }

    ConsoleReporter::ReportRuns (runs);
}

// Gathers the measure from each matching run and returns the smallest, or nothing when no run
// matched or none has the counter.
std::optional<double> FigureReporter::read (const Measure& measure) const
{
    std::vector<double> values;

    for (const auto& run : collected)
    {
        // The arguments must match exactly as well, so a measure with an empty argument does not
        // pick up runs that were given one.
        if (run.run_name.function_name != measure.benchmark || run.run_name.args != measure.argument)
            continue;

        if (measure.counter.empty())
        {
            const auto time = measure.clock == Clock::cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            // The adjusted time is per iteration in the run's own unit, and the multiplier is that
            // unit's count per second. For 2.5 in milliseconds this gives 2.5 * 1e9 / 1e3 =
            // 2,500,000 ns.
            values.push_back (time * 1.0e9 / benchmark::GetTimeUnitMultiplier (run.time_unit));
        }
        else
        {
            const auto counter = run.counters.find (measure.counter);

            if (counter != run.counters.end())
                values.push_back (counter->second.value);
        }
    }

    if (values.empty())
        return std::nullopt;

    // Other work on a shared machine only ever slows a run down: the least disturbed of
    // the repetitions is the one that tells what the code costs.
    return *std::min_element (values.begin(), values.end());
}

void FigureReporter::Finalize()
{
    std::vector<std::vector<std::string>> rows { { "figure", "value", "baseline", "ratio", "target", "" } };

    for (const auto& figure : figures)
    {
        const auto value = read (figure.value);
        // Measure::none() leaves the benchmark name empty, which is how a figure without a
        // baseline is told from one whose baseline did not run.
        const auto hasBaseline = ! figure.baseline.benchmark.empty();
        const auto baseline = hasBaseline ? read (figure.baseline) : std::optional<double>();

        if (value.has_value() && ! hasBaseline)
        {
            rows.push_back ({ figure.name, formatted (*value, figure.value.unit), "-", "", "-", "" });
            continue;
        }

        // Reached when the value is absent, or when a declared baseline is, for instance because a
        // filter left that benchmark out. The row stays in the table with its target but gets no
        // verdict.
        if (! value.has_value() || ! baseline.has_value())
        {
            rows.push_back ({ figure.name, "not run", "", "", describe (figure.target, figure.value.unit), "" });
            continue;
        }

        char ratio[32];
        // A baseline of zero prints as 0.00x instead of dividing by it; the verdict is worked out
        // separately from the raw values.
        std::snprintf (ratio, sizeof (ratio), "%.2fx", *baseline > 0.0 ? *value / *baseline : 0.0);

        rows.push_back ({ figure.name,
                          formatted (*value, figure.value.unit),
                          formatted (*baseline, figure.baseline.unit),
                          ratio,
                          describe (figure.target, figure.value.unit),
                          verdict (figure.target, *value, *baseline) });
    }

    // Widths can be set only once all rows exist. Each row above has six cells like the heading
    // row, so the index into widths stays in range.
    std::vector<size_t> widths (rows.front().size(), 0);

    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max (widths[i], row[i].size());

    for (const auto& row : rows)
        printRow (tableStream, row, widths);

    tableStream << std::flush;
}

} // namespace oqbench
