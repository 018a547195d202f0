#pragma once

#include <string>
#include <vector>

namespace oqbench
{

/** What a measured value counts. */
enum class Unit
{
    nanoseconds,
    bytes,
    perSecond,
    connections
};

/** Which time per iteration a measure reads when it names no counter. */
enum class Clock
{
    cpu,  ///< work on one thread: immune to other processes on a busy machine
    real  ///< work spread over threads or waiting on sockets
};

/** One value read back from the benchmark runs: a benchmark's time per iteration, or
    one of its counters. */
struct Measure
{
    std::string benchmark;  ///< the benchmark's function name, e.g. "BM_ReplyParsing"
    Clock clock = Clock::cpu;
    std::string counter;    ///< empty: the time per iteration
    Unit unit = Unit::nanoseconds;
    std::string argument;   ///< the run's argument, e.g. "4"; empty for a benchmark without

    static Measure cpuTime (std::string benchmark)
    {
        return { std::move (benchmark), Clock::cpu, {}, Unit::nanoseconds, {} };
    }

    static Measure realTime (std::string benchmark)
    {
        return { std::move (benchmark), Clock::real, {}, Unit::nanoseconds, {} };
    }

    static Measure counterOf (std::string benchmark, std::string counter, Unit unit, std::string argument = {})
    {
        return { std::move (benchmark), Clock::real, std::move (counter), unit, std::move (argument) };
    }

    /** No baseline: the figure shows its value alone. */
    static Measure none() { return {}; }
};

/** The condition a figure must meet against its baseline. */
struct Target
{
    enum class Kind
    {
        ratioAtMost,   ///< value / baseline <= limit
        ratioAtLeast,  ///< value / baseline >= limit
        addedBelow,    ///< value - baseline < limit, in the value's unit
        none           ///< shown for information only
    };

    Kind kind = Kind::none;
    double limit = 0.0;

    static Target ratioAtMost (double limit)    { return { Kind::ratioAtMost, limit }; }
    static Target ratioAtLeast (double limit)   { return { Kind::ratioAtLeast, limit }; }
    static Target addedBelow (double limit)     { return { Kind::addedBelow, limit }; }
    static Target shownOnly()                   { return {}; }
};

/** One row of the table: a value, the baseline measured in the same run, and the target
    (a figure without a baseline has none). */
struct Figure
{
    std::string name;
    Measure value;
    Measure baseline;
    Target target;
};

/** Every figure of the table, in the order it prints. Safe from any thread. */
const std::vector<Figure>& tableFigures();

} // namespace oqbench
