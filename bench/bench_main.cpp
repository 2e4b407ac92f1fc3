// The benchmarks, then the figures that compare them.
//
// Run with the usual Google Benchmark flags; the figures whose benchmarks a
// filter left out say so.  The binary also re-runs itself for measurements
// that need a process of their own (see child_modes.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/child_modes.h"
#include "bench/figures.h"
#include "testing/temp_dir.h"

namespace {

using erkp::bench::Timings;

// Shows the runs as the console reporter does and keeps their times.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            // With repetitions the median speaks for the benchmark.  Its
            // counters are kept too, as NAME#COUNTER.
            const bool median = run.run_type != Run::RT_Iteration && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !timings.has(run.run_name.str()))) {
                timings.record(run.run_name.str(), seconds);
                for (const auto& [name, counter] : run.counters) timings.record(run.run_name.str() + "#" + name, counter.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Timings timings;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], erkp::bench::kFirstLoadMode) == 0) return erkp::bench::firstLoadChild(argv[2]);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The list files the benchmarks make are kept in the current directory.
    const erkp::testing::TempDir scratch;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    erkp::bench::Figures figures;
    std::printf("\nFigures (every ratio compares measurements of this run; scratch files in %s)\n",
                scratch.path().parent_path().c_str());
    erkp::bench::listFileFigures(reporter.timings, figures);
    erkp::bench::terminalFigures(reporter.timings, figures);
    erkp::bench::renderTimeFigures(figures);
    erkp::bench::startUpFigures(reporter.timings, figures);

    std::printf("\n%d of %d goals hold", figures.goals() - static_cast<int>(figures.missed().size()), figures.goals());
    if (figures.unmeasured() > 0) std::printf("; %d figures not measured", figures.unmeasured());
    std::printf(".\n");
    for (const std::string& miss : figures.missed()) std::printf("  missed: %s\n", miss.c_str());
    benchmark::Shutdown();
    return 0;
}
