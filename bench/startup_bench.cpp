// Start-up to the first screen: the program run from exec on a
// pseudo-terminal until the whole first frame has arrived, against a program
// that writes at once; and in-process, from run() to the first present().
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <memory>
#include <vector>

#include "app/program.h"
#include "bench/figures.h"
#include "testing/fake_machine.h"
#include "testing/posix/pty_process.h"

namespace erkp::bench {

namespace {

namespace fs = std::filesystem;
using testing::PtyProcess;

// erkp and /bin/echo take turns, so that both meet the machine as it is.
constexpr int kRuns = 41;
constexpr double kGoalSeconds = 0.005;
constexpr std::chrono::seconds kWait{5};

// The first frame erases the whole display (in the default colours, or in
// those of most of its blanks) and ends by hiding the cursor.
constexpr std::string_view kFrameStart = "\x1b[2J";
constexpr std::string_view kFrameEnd = "\x1b[?25l";

constexpr std::string_view kConfiguration = "Jane Doe\r\nDoe Plumbing\r\n";

// Stops the run at its first frame and notes when that came.
struct FirstFrame {};
class FirstFrameTerminal : public testing::FakeTerminal {
public:
    void present(const platform::TextBuffer&, const platform::TextCursor&) override {
        at = std::chrono::steady_clock::now();
        throw FirstFrame{};
    }
    std::chrono::steady_clock::time_point at;
};

void StartUpInProcess(benchmark::State& st) {
    testing::FakeMachine machine;
    machine.dir.write("ERKP.CFG", kConfiguration);
    for (auto _ : st) {
        FirstFrameTerminal terminal;
        platform::Services services = machine.with(terminal);
        const auto start = std::chrono::steady_clock::now();
        try {
            erkp::run(services);
            st.SkipWithError("the program ended without a screen");
        } catch (const FirstFrame&) {
        }
        st.SetIterationTime(std::chrono::duration<double>(terminal.at - start).count());
    }
}

BENCHMARK(StartUpInProcess)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct Spread {
    double median = 0;
    double worst = 0;
};

Spread spreadOf(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.back()};
}

// What a program run from exec to its output takes.
struct Run {
    PtyProcess::Options options;
    std::string_view start;
    std::string_view end;
};

Run runOf(const fs::path& program, std::vector<std::string> arguments, const fs::path& folder, std::string_view start,
          std::string_view end) {
    Run run{{}, start, end};
    run.options.program = program;
    run.options.arguments = std::move(arguments);
    run.options.folder = folder;
    run.options.environment = PtyProcess::baseEnvironment();
    run.options.start = PtyProcess::Start::Spawn;
    return run;
}

// From just before the spawn to the moment the text has been read from the
// terminal; none when the run did not show it.
std::optional<double> timeToOutput(const Run& run) {
    PtyProcess child(run.options);
    if (!child.untilOutputAfter(0, run.start, kWait)) return std::nullopt;
    if (!child.untilOutputAfter(child.output().find(run.start), run.end, kWait)) return std::nullopt;
    return std::chrono::duration<double>(PtyProcess::Clock::now() - child.started()).count();
}

}  // namespace

void startUpFigures(const Timings& timings, Figures& figures) {
    figures.section("Start-up to the first screen");
    if (const std::optional<double> inProcess = timings["StartUpInProcess/manual_time"])
        figures.line("in-process, run() to the first present()", duration(*inProcess));

    const testing::TempDir folder(testing::TempDir::Enter::No);
    folder.write("ERKP.CFG", kConfiguration);
    const Run erkp = runOf(testing::programPath(), {}, folder.path(), kFrameStart, kFrameEnd);
    const Run echo = runOf("/bin/echo", {"ready"}, folder.path(), "ready", "ready");
    std::vector<double> program, floor, ratios;
    try {
        for (int i = 0; i < kRuns; ++i) {
            const std::optional<double> p = timeToOutput(erkp);
            if (!p) {
                figures.missing("exec to the first frame", "the program showed no screen on a pseudo-terminal");
                return;
            }
            const std::optional<double> e = timeToOutput(echo);
            if (!e) {
                figures.missing("exec to the first frame", "/bin/echo showed nothing on a pseudo-terminal");
                return;
            }
            program.push_back(*p);
            floor.push_back(*e);
            ratios.push_back(*p / *e);
        }
    } catch (const std::system_error& e) {
        figures.missing("exec to the first frame", e.what());
        return;
    }
    const Spread erkpSpread = spreadOf(program), echoSpread = spreadOf(floor), ratio = spreadOf(ratios);
    const std::string runs = " (median of " + std::to_string(kRuns) + ")";
    figures.line("exec of /bin/echo to its output" + runs, duration(echoSpread.median));
    figures.line("exec of erkp to its whole first frame, slowest", duration(erkpSpread.worst));
    figures.goal("exec of erkp to its whole first frame" + runs, duration(erkpSpread.median), "< 5 ms",
                 erkpSpread.median < kGoalSeconds);
    figures.goal("erkp / /bin/echo, turn by turn" + runs, fixed(ratio.median, 2) + "x", "<= 2.00x", ratio.median <= 2.0);
}

}  // namespace erkp::bench
