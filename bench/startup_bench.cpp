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

constexpr int kRuns = 21;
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

// From just before the spawn to the moment the text has been read from the
// terminal, over several runs; none when a run did not show it.
std::optional<Spread> timeToOutput(const fs::path& program, const std::vector<std::string>& arguments,
                                   std::string_view start, std::string_view end) {
    std::vector<double> seconds;
    const testing::TempDir folder(testing::TempDir::Enter::No);
    folder.write("ERKP.CFG", kConfiguration);
    PtyProcess::Options options;
    options.program = program;
    options.arguments = arguments;
    options.folder = folder.path();
    options.environment = PtyProcess::baseEnvironment();
    options.start = PtyProcess::Start::Spawn;
    for (int i = 0; i < kRuns; ++i) {
        PtyProcess child(options);
        if (!child.untilOutputAfter(0, start, kWait)) return std::nullopt;
        if (!child.untilOutputAfter(child.output().find(start), end, kWait)) return std::nullopt;
        seconds.push_back(std::chrono::duration<double>(PtyProcess::Clock::now() - child.started()).count());
    }
    return spreadOf(seconds);
}

}  // namespace

void startUpFigures(const Timings& timings, Figures& figures) {
    figures.section("Start-up to the first screen");
    if (const std::optional<double> inProcess = timings["StartUpInProcess/manual_time"])
        figures.line("in-process, run() to the first present()", duration(*inProcess));

    std::optional<Spread> program, floor;
    try {
        program = timeToOutput(testing::programPath(), {}, kFrameStart, kFrameEnd);
        floor = timeToOutput("/bin/echo", {"ready"}, "ready", "ready");
    } catch (const std::system_error& e) {
        figures.missing("exec to the first frame", e.what());
        return;
    }
    if (!program) {
        figures.missing("exec to the first frame", "the program showed no screen on a pseudo-terminal");
        return;
    }
    const std::string runs = " (median of " + std::to_string(kRuns) + ")";
    if (floor) figures.line("exec of /bin/echo to its output" + runs, duration(floor->median));
    figures.line("exec of erkp to its whole first frame, slowest", duration(program->worst));
    figures.goal("exec of erkp to its whole first frame" + runs, duration(program->median), "< 5 ms",
                 program->median < kGoalSeconds);
    if (floor) figures.line("erkp / /bin/echo", ratio(program->median / floor->median));
}

}  // namespace erkp::bench
