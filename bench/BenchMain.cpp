// Runs the benchmarks, reporting each run on stderr, then prints the table of figures
// against their baselines on stdout. Takes Google Benchmark's own flags; exits non-zero
// when a benchmark reported an error.

#include "FigureReporter.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    const auto options = isatty (fileno (stderr)) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular;
    oqbench::FigureReporter reporter (oqbench::tableFigures(), options, std::cout);
    reporter.SetOutputStream (&std::cerr);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    return reporter.anyRunFailed() ? 1 : 0;
}
