// Runs the benchmarks, reporting each run on stderr, then prints the table of figures
// against their baselines on stdout. Takes Google Benchmark's own flags and --smoke (see
// RunScale.h); exits non-zero when a benchmark reported an error.

#include "FigureReporter.h"
#include "RunScale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace
{
    // The assistant reads and writes its settings and session files below HOME: point it
    // at a fresh folder, before any thread starts, so that no run sees another's files.
    std::string isolateUserFolders()
    {
        std::string home = "/tmp/oq-bench-home-XXXXXX";

        if (::mkdtemp (home.data()) == nullptr)
            return {};

        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        return home;
    }

    // glibc moves its mmap and trim thresholds as blocks come and go, so the same work
    // costs page faults in one run and none in the next. Fixed thresholds give every
    // benchmark the same allocator: large blocks from the heap, freed memory kept.
    void fixAllocatorThresholds()
    {
        mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt (M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    }
} // namespace

int main (int argc, char** argv)
{
    // Google Benchmark rejects flags it does not know, so --smoke goes before it looks.
    int kept = 1;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--smoke") == 0)
            oqbench::setSmokeRun (true);
        else
            argv[kept++] = argv[i];
    }

    argc = kept;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    fixAllocatorThresholds();
    const auto home = isolateUserFolders();

    if (home.empty())
    {
        std::cerr << "oq_bench: cannot make a temporary home folder\n";
        return 2;
    }

    const auto options = isatty (fileno (stderr)) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular;
    oqbench::FigureReporter reporter (oqbench::tableFigures(), options, std::cout);
    reporter.SetOutputStream (&std::cerr);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);

    return reporter.anyRunFailed() ? 1 : 0;
}
