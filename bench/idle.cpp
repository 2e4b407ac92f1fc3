// What the program costs while it waits: it is started on a pseudo-terminal,
// taken past the opening screens to the main menu and left there; /proc then
// tells the CPU time, the wake-ups and the output of the wait.
//
//   erkp_idle [PROGRAM [SECONDS]]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "bench/figures.h"
#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using erkp::bench::Figures;
using erkp::testing::PtyProcess;
using erkp::testing::TempDir;

constexpr std::string_view kFrameEnd = "\x1b[?25l";

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Sample {
    double cpuSeconds = 0;     // user and system time, in clock ticks
    double runSeconds = 0;     // time on a CPU, to the nanosecond, where the kernel keeps it
    long voluntary = 0;        // the process gave the CPU up: it slept and woke again
    long involuntary = 0;
    bool hasRunTime = false;
};

std::optional<Sample> sample(pid_t pid) {
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    Sample s;
    const std::string stat = readText(proc / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields 3 on: utime and stime are the 14th and 15th.
    long long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stoll(field);
        if (n == 15) stime = std::stoll(field);
    }
    s.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));

    std::istringstream status(readText(proc / "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) s.voluntary = std::stol(line.substr(24));
        if (line.starts_with("nonvoluntary_ctxt_switches:")) s.involuntary = std::stol(line.substr(27));
    }
    std::istringstream schedstat(readText(proc / "schedstat"));
    long long ns = 0;
    if (schedstat >> ns) {
        s.runSeconds = static_cast<double>(ns) / 1e9;
        s.hasRunTime = true;
    }
    return s;
}

// The system call the process sleeps in, and its timeout where it can be read.
std::string waitingIn(pid_t pid) {
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::istringstream call(readText(proc / "syscall"));
    long number = -1;
    std::string fds, count, timeout;
    if (!(call >> number >> fds >> count >> timeout)) return readText(proc / "wchan");
#if defined(__x86_64__)
    if (number == 271) return timeout == "0x0" ? "ppoll, with no timeout" : "ppoll, timeout at " + timeout;
    if (number == 7)
        return timeout == "0xffffffff" || timeout == "0xffffffffffffffff" ? "poll, with no timeout"
                                                                          : "poll, timeout " + timeout;
#endif
    return "system call " + std::to_string(number) + " (" + readText(proc / "wchan") + ")";
}

std::string milliseconds(double seconds) { return erkp::bench::fixed(seconds * 1e3, 3) + " ms"; }

}  // namespace

int main(int argc, char** argv) {
    const fs::path program = argc > 1 ? fs::path(argv[1]) : erkp::testing::programPath();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const TempDir folder(TempDir::Enter::No);
    folder.write("ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
    Figures figures;
    figures.section("Idle at the main menu for " + std::to_string(seconds) + " s (" + program.string() + " on a pseudo-terminal)");

    try {
        PtyProcess::Options options;
        options.program = program;
        options.folder = folder.path();
        options.environment = PtyProcess::baseEnvironment();
        PtyProcess child(options);
        if (!child.untilOutputAfter(0, kFrameEnd, 5s)) {
            figures.missing("idle cost", "the program showed no screen");
            return 1;
        }
        child.settle(100ms);
        // A key for each opening screen; the keys go one by one, each after
        // its screen has been drawn.
        std::size_t menuFrom = 0;
        for (int key = 0; key < 3; ++key) {
            menuFrom = child.output().size();
            child.type(" ");
            // Any output at all: only the first frame is sure to hide the cursor.
            if (!child.untilOutputAfter(menuFrom, "", 5s)) break;
            child.settle(100ms);
        }
        if (child.output().find("option", menuFrom) == std::string::npos) {
            figures.missing("idle cost", "the main menu did not come");
            return 1;
        }
        child.settle(300ms);

        const std::optional<Sample> before = sample(child.pid());
        const std::string waiting = waitingIn(child.pid());
        const std::size_t written = child.watch(std::chrono::seconds(seconds));
        const std::optional<Sample> after = sample(child.pid());
        if (!before || !after) {
            figures.missing("idle cost", "/proc could not be read");
            return 1;
        }

        // The goal is held to the nanosecond count where the kernel keeps one:
        // stat counts in clock ticks, far coarser than the goal.
        const double cpu = after->cpuSeconds - before->cpuSeconds;
        const std::string tick = erkp::bench::fixed(1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK)), 0);
        const std::string statLabel = "CPU time while waiting, /proc/PID/stat (" + tick + " ms ticks)";
        if (after->hasRunTime) {
            const double run = after->runSeconds - before->runSeconds;
            figures.line("CPU time to reach the menu, /proc/PID/schedstat", milliseconds(before->runSeconds));
            figures.line(statLabel, milliseconds(cpu));
            figures.goal("CPU time while waiting, /proc/PID/schedstat", milliseconds(run), "< 5 ms", run < 0.005);
            figures.line("CPU time / the wait", erkp::bench::fixed(100.0 * run / seconds, 4) + "%");
        } else {
            figures.goal(statLabel, milliseconds(cpu), "< 5 ms", cpu < 0.005);
        }
        const long wakeUps = after->voluntary - before->voluntary;
        figures.goal("voluntary context switches while waiting", std::to_string(wakeUps), "0 (no wake-up)", wakeUps == 0);
        figures.line("involuntary context switches while waiting", std::to_string(after->involuntary - before->involuntary));
        figures.goal("bytes written while waiting", std::to_string(written), "0", written == 0);
        figures.line("waits in", waiting);
    } catch (const std::system_error& e) {
        figures.missing("idle cost", e.what());
        return 1;
    }

    std::printf("\n%d of %d goals hold.\n", figures.goals() - static_cast<int>(figures.missed().size()), figures.goals());
    for (const std::string& miss : figures.missed()) std::printf("  missed: %s\n", miss.c_str());
    return 0;
}
