#pragma once

#include "Figure.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace oqbench
{

/** Prints every run as the console reporter does, to its output stream, and once all
    benchmarks have run, the table of figures to table: each value, its baseline, their
    ratio and the target. A value read from several repetitions is their minimum. Google Benchmark calls it on the thread that runs the
    benchmarks. */
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    FigureReporter (std::vector<Figure> figuresToPrint, OutputOptions options, std::ostream& table);

    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

    /** True when a benchmark reported an error instead of a result. */
    bool anyRunFailed() const noexcept { return runFailed; }

private:
    std::optional<double> read (const Measure& measure) const;

    std::vector<Figure> figures;
    std::ostream& tableStream;
    std::vector<Run> collected;
    bool runFailed = false;
};

} // namespace oqbench
