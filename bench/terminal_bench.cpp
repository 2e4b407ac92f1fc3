// What the program writes to the terminal: a typical run, driven
// with scripted keys, every frame rendered by the real renderer and measured
// against repainting all 2,000 cells; and what the renderer and the key
// decoder ask of the heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench/figures.h"
#include "bench/heap_count.h"
#include "bench/curses_frames.h"
#include "bench/typical_run.h"
#include "platform/terminal/ansi_renderer.h"
#include "platform/terminal/key_decoder.h"
#include "testing/fake_machine.h"
#include "testing/posix/pty_process.h"

namespace erkp::bench {

namespace {

namespace fs = std::filesystem;
using platform::AnsiRenderer;
using platform::TextBuffer;
using platform::TextCursor;

// ------------------------------------------------------------ the run

struct Step {
    const char* what;
    // Empty for the first step, whose frame comes before any key. stepOf() takes one character
    // here for one key read.
    std::string keys;
    bool typing = false;  // characters typed in line input
};

// Start, three opening screens, a list of three entries created for
// 12/24/93, viewed, printed, and the exit to the launcher.
const std::vector<Step>& typicalRun() {
    // The order and the length of the keys decide which step a frame is counted to, so a change in
    // the program's questions needs the same change here.
    static const std::vector<Step> steps = {
        {"logo screen", ""},
        {"title screen", " "},
        {"owner screen", " "},
        {"main menu", " "},
        {"1: list date prompt", "1"},
        {"typing 12/24/93", "12/24/93", true},
        {"Enter: entry form", "\r"},
        {"typing a first line", "Buy milk", true},
        {"Enter: second line", "\r"},
        {"typing a second line", "At the corner shop before noon", true},
        {"Enter: Another entry?", "\r"},
        {"Y: an empty entry form", "y"},
        {"typing a first line", "Call Bob about the invoice", true},
        {"Enter: second line", "\r"},
        {"typing a second line", "Tuesday", true},
        {"Enter: Another entry?", "\r"},
        {"Y: an empty entry form", "y"},
        {"typing a first line", "Water the plants", true},
        {"Enter: second line", "\r"},
        {"typing a second line", "Before the weekend", true},
        {"Enter: Another entry?", "\r"},
        {"N: list saved, main menu", "n"},
        {"2: list date prompt", "2"},
        {"typing 12/24/93", "12/24/93", true},
        {"Enter: the list", "\r"},
        {"a key: main menu", " "},
        {"3: list date prompt", "3"},
        {"typing 12/24/93", "12/24/93", true},
        {"Enter: ready the printer", "\r"},
        {"a key: printed", " "},
        {"a key: main menu", " "},
        {"5: thank-you screen", "5"},
        {"a key: farewell screen", " "},
        {"a key: the launcher starts", " "},
    };
    return steps;
}

struct Frame {
    // A running count over the whole run, not the keys of this frame alone; stepOf() turns it into
    // a step.
    std::size_t keysTaken = 0;  // keys read before it was presented
    std::size_t bytes = 0;      // what the renderer wrote for it, bells included
    std::size_t repaint = 0;    // what drawing every cell of it would take
    std::size_t onScreen = 0;   // what the renderer writes for it under TERM=screen
    std::size_t bells = 0;
    TextBuffer cells{};
    TextCursor cursor{};
};

// The terminal the figures are for.
constexpr const char* kTerm = "xterm-256color";

// Renders every present() as the Linux terminal does under TERM=xterm-256color
// (and, beside it, under TERM=screen), and keeps the frames.
class RenderingTerminal : public testing::FakeTerminal {
public:
    // Both renderers are set alike, so that their byte counts differ only by the erasing each
    // terminal allows.
    RenderingTerminal() {
        renderer_.setPlainLineFeed(true);
        onScreen_.setPlainLineFeed(true);
    }
    void present(const TextBuffer& cells, const TextCursor& cursor) override {
        FakeTerminal::present(cells, cursor);
        // One buffer serves both renderers, so the size of the first output is noted before the
        // second render replaces it. Each renderer sees every frame in order, as it writes only
        // what changed since its last one.
        out_.clear();
        renderer_.render(cells, cursor, out_);
        const std::size_t bytes = out_.size();
        out_.clear();
        onScreen_.render(cells, cursor, out_);
        std::string repaint;
        // A new renderer has no earlier frame to compare with, so it writes the whole screen. It
        // is made afresh for each frame for that reason.
        AnsiRenderer().render(cells, cursor, repaint);
        // Bells rung since the last frame are added to this one: 30 bytes of drawing after one
        // bell give bytes 31 and bells 1. The repaint and onScreen sizes leave bells out.
        frames.push_back({keysTaken_, bytes + bellsSince_, repaint.size(), out_.size(), bellsSince_, cells, cursor});
        bellsSince_ = 0;
    }
    void bell() override {
        FakeTerminal::bell();
        ++bellsSince_;  // one byte, written at once
    }
    platform::Key waitKey() override {
        platform::Key key = FakeTerminal::waitKey();
        // Counted after the key is in hand, so a wait that ends in an exception counts nothing.
        ++keysTaken_;
        return key;
    }
    std::optional<platform::Key> pollKey() override {
        std::optional<platform::Key> key = FakeTerminal::pollKey();
        // A poll that finds no key must not count, or the frames after it would move to later
        // steps.
        if (key) ++keysTaken_;
        return key;
    }

    std::vector<Frame> frames;

private:
    AnsiRenderer renderer_{platform::ColourDepth::Sixteen, platform::erasingFor(kTerm)};
    AnsiRenderer onScreen_{platform::ColourDepth::Sixteen, platform::erasingFor("screen")};
    std::string out_;
    std::size_t keysTaken_ = 0;
    std::size_t bellsSince_ = 0;
};

// The defaults describe a run that broke off: ended stays false and status -1 unless run()
// returns.
struct RunResult {
    std::vector<Frame> frames;
    bool ended = false;
    int status = -1;
    std::size_t keysLeft = 0;
};

// The whole run in a folder of its own, with the owner configuration and
// the launcher in place; the current directory is given back after it.
RunResult runTypically() {
    testing::FakeMachine machine;
    machine.dir.write("ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
    const fs::path launcher = machine.drive / "VQTMENU" / "VQTMENU.EXE";
    // Made first, because opening a file for writing does not create its folders.
    fs::create_directories(launcher.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its permissions are set.
    std::ofstream(launcher) << "#!/bin/sh\n";
    fs::permissions(launcher, fs::perms::owner_all);

    RunResult result;
    RenderingTerminal terminal;
    // The whole script is queued before the start, since run() keeps control until the program
    // ends.
    for (const Step& step : typicalRun()) terminal.type(step.keys);
    platform::Services services = machine.with(terminal);
    try {
        result.status = erkp::run(services);
        // Reached only when run() returns. When the script runs out first, the exception skips it,
        // and the frames drawn so far are still handed back.
        result.ended = true;
    } catch (const testing::ScriptExhausted&) {
    }
    result.frames = std::move(terminal.frames);
    result.keysLeft = terminal.keysLeft();
    return result;
}

// The program is run once, on the first call, and the figures, the benchmarks and
// typicalRunFrames() share that result.
const RunResult& theTypicalRun() {
    static const RunResult run = runTypically();
    return run;
}

// Keys left unread count as failure too: the program then went another way than the steps
// describe, and their names would not fit the frames.
bool ranAsItShould(const RunResult& run) { return run.ended && run.status == 0 && run.keysLeft == 0 && !run.frames.empty(); }

// The step a frame belongs to: the one whose key was the last read before it.
std::size_t stepOf(const Frame& frame) {
    // One entry for each key, holding its step. The first step has no keys and adds none, so keys
    // 0 to 3 belong to steps 1 to 4, and the eight characters of the first date, keys 4 to 11, to
    // step 5.
    static const std::vector<std::size_t> stepOfKey = [] {
        std::vector<std::size_t> steps;
        for (std::size_t s = 0; s < typicalRun().size(); ++s) steps.insert(steps.end(), typicalRun()[s].keys.size(), s);
        return steps;
    }();
    // A frame after 5 keys looks up entry 4, the first character of the date, and gets step 5.
    // With no key read there is no entry to look up, and the first step is meant.
    return frame.keysTaken == 0 ? 0 : stepOfKey[frame.keysTaken - 1];
}

std::vector<ShownFrame> shownFrames() {
    const RunResult& run = theTypicalRun();
    std::vector<ShownFrame> frames;
    // An empty list is how the callers learn that the run failed.
    if (!ranAsItShould(run)) return frames;
    for (const Frame& f : run.frames) frames.push_back({f.cells, f.cursor, typicalRun()[stepOf(f)].what});
    return frames;
}

// ------------------------------------------------------------ ncurses

// The bytes ncurses writes for the same frames on a pseudo-terminal under
// TERM=xterm-256color, or why they could not be had.
std::optional<std::size_t> cursesBytes(const std::vector<Frame>& frames, std::string& why) {
#ifndef ERKP_CURSES_REPLAY
    (void)frames;
    why = "ncurses was not found at the build (apt-get install libncurses-dev)";
    return std::nullopt;
#else
    std::string file;
    // The frames go over in one file, with their cells and cursors but without bells, which is why
    // the comparison takes the bells out of our count.
    for (const Frame& f : frames) curses_frames::appendFrame(file, f.cells, f.cursor);
    // Declared outside the try block, so that the folder outlives the child that reads from it.
    const testing::TempDir folder(testing::TempDir::Enter::No);
    folder.write("typical-run.frames", file);
    try {
        testing::PtyProcess::Options options;
        options.program = ERKP_CURSES_REPLAY;
        options.arguments = {(folder.path() / "typical-run.frames").string()};
        options.folder = folder.path();
        options.environment = testing::PtyProcess::baseEnvironment();
        testing::PtyProcess replay(options);
        // Output is collected until the end mark shows up; the drawing lies between the two marks.
        if (!replay.untilOutputHas(curses_frames::kEnd)) {
            why = "erkp_curses_replay did not finish";
            return std::nullopt;
        }
        const std::string& out = replay.output();
        const std::size_t begin = out.find(curses_frames::kBegin);
        const std::size_t end = out.find(curses_frames::kEnd);
        if (begin == std::string::npos || end < begin) {
            why = "erkp_curses_replay wrote no frames";
            return std::nullopt;
        }
        // Counts only what lies between the marks: with a begin mark of 10 bytes at 100 and the
        // end mark at 5110, the result is 5000. What ncurses writes to set up and leave the screen
        // outside them is not counted.
        return end - begin - curses_frames::kBegin.size();
    } catch (const std::system_error& e) {
        why = e.what();
        return std::nullopt;
    }
#endif
}

// ------------------------------------------------------------ heap use

// Renders the run's frames again, in order, counting the heap allocations
// past the first frame.
std::size_t renderAllocations(const std::vector<Frame>& frames, platform::ColourDepth depth, std::size_t& written) {
    // Needs at least one frame. The first is rendered and the output buffer reserved before
    // counting starts, so that only the steady work from frame to frame is measured.
    AnsiRenderer renderer(depth, platform::erasingFor(kTerm));
    renderer.setPlainLineFeed(true);
    std::string out;
    out.reserve(64 * 1024);
    renderer.render(frames.front().cells, frames.front().cursor, out);
    // Stays alive until the function returns, so it covers both readings of the count.
    HeapCounting counting;
    const std::size_t before = heapNow().allocations;
    written = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        out.clear();
        renderer.render(frames[i].cells, frames[i].cursor, out);
        written += out.size();
    }
    return heapNow().allocations - before;
}

// The bytes of keys as terminals send them: text, Enter, Backspace, the
// arrows and F-keys of xterm, the Linux console and rxvt, Alt with a letter,
// and UTF-8.
std::string terminalInput() {
    std::string one = "Buy milk\r\x7f\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5D\x1b[[A\x1b[7~\x1bx\xc3\xa9\xc2\xa3\t\x1b[3~";
    // The sample is appended whole, so the result passes 64 KiB by less than one sample and no key
    // sequence is cut at the end.
    std::string bytes;
    while (bytes.size() < 64 * 1024) bytes += one;
    return bytes;
}

// The input is built by the caller, so its own allocations stay out of the count.
std::size_t decodeAllocations(const std::string& bytes, std::size_t& keys) {
    platform::KeyDecoder decoder;
    HeapCounting counting;
    const std::size_t before = heapNow().allocations;
    keys = 0;
    for (char c : bytes) keys += decoder.feed(static_cast<std::uint8_t>(c)).count;
    // Adds the keys that the decoder gives out only once no further byte comes.
    keys += decoder.timeout().count;
    return heapNow().allocations - before;
}

// ------------------------------------------------------------ benchmarks

// A frame of the run that took the fewest bytes, against the full repaint
// of the frame that took the most: the renderer's own time.
void RenderKeystroke(benchmark::State& st) {
    const std::vector<Frame>& frames = theTypicalRun().frames;
    if (frames.size() < 2) return st.SkipWithError("the run drew nothing");
    // A typed key: the line input frame after the first key of the date.
    std::size_t at = 1;
    while (at + 1 < frames.size() && !(frames[at].cursor.visible && frames[at + 1].cursor.visible)) ++at;
    AnsiRenderer renderer(platform::ColourDepth::Sixteen, platform::erasingFor(kTerm));
    renderer.setPlainLineFeed(true);
    std::string out;
    out.reserve(64 * 1024);
    for (auto _ : st) {
        // The earlier frame is drawn again outside the timing, so that each timed call makes the
        // same small change. Without it, the renderer would from the second turn on compare the
        // later frame with itself.
        st.PauseTiming();
        renderer.render(frames[at].cells, frames[at].cursor, out);
        out.clear();
        st.ResumeTiming();
        renderer.render(frames[at + 1].cells, frames[at + 1].cursor, out);
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
}

void RenderRepaint(benchmark::State& st) {
    const std::vector<Frame>& frames = theTypicalRun().frames;
    if (frames.empty()) return st.SkipWithError("the run drew nothing");
    std::string out;
    out.reserve(64 * 1024);
    AnsiRenderer renderer(platform::ColourDepth::Sixteen, platform::erasingFor(kTerm));
    renderer.setPlainLineFeed(true);
    for (auto _ : st) {
        // Makes the renderer draw everything again; otherwise each turn after the first would find
        // the same frame already on the screen.
        renderer.invalidate();
        renderer.render(frames.front().cells, frames.front().cursor, out);
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
}

void DecodeKeys(benchmark::State& st) {
    const std::string bytes = terminalInput();
    // One decoder serves all the turns, as it does for a terminal's continuous input, so its
    // construction is not timed.
    platform::KeyDecoder decoder;
    for (auto _ : st) {
        for (char c : bytes) benchmark::DoNotOptimize(decoder.feed(static_cast<std::uint8_t>(c)));
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}

// terminalFigures() looks the timings up by these function names, so renaming one means changing
// its lookup too.
BENCHMARK(RenderKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeKeys)->Unit(benchmark::kMicrosecond);

}  // namespace

const std::vector<ShownFrame>& typicalRunFrames() {
    // Built at the first call and kept, so the reference stays good for later callers.
    static const std::vector<ShownFrame> frames = shownFrames();
    return frames;
}

// Uses the recorded run for the byte counts, renders its frames again for the heap counts, and
// takes the speeds from the benchmarks' timings. A failed run ends it early, without the heap and
// speed figures.
void terminalFigures(const Timings& timings, Figures& figures) {
    figures.section("Terminal output of the typical run (16 colours, TERM=" + std::string(kTerm) + ")");
    const RunResult& run = theTypicalRun();
    const std::vector<Step>& steps = typicalRun();
    std::size_t keys = 0;
    for (const Step& step : steps) keys += step.keys.size();
    if (!ranAsItShould(run)) {
        figures.missing("typical run", "it did not end at the launcher with every key read");
        return;
    }

    // The sums of one step's frames, and the bytes of its heaviest frame.
    struct Tally {
        std::size_t frames = 0, bytes = 0, repaint = 0, most = 0;
    };
    std::vector<Tally> tallies(steps.size());
    for (const Frame& f : run.frames) {
        Tally& t = tallies[stepOf(f)];
        ++t.frames;
        t.bytes += f.bytes;
        t.repaint += f.repaint;
        t.most = std::max(t.most, f.bytes);
    }

    std::size_t total = 0, repaints = 0, worstKey = 0, typed = 0;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Tally& t = tallies[s];
        total += t.bytes;
        repaints += t.repaint;
        std::string value = grouped(static_cast<long long>(t.bytes));
        value.append(" B of ").append(grouped(static_cast<long long>(t.repaint))).append(" B");
        // Only these steps count towards the limit for a typed key; a step that brings up a new
        // screen with one key would drown it.
        if (steps[s].typing) {
            worstKey = std::max(worstKey, t.most);
            // The number of frames stands for the number of keys in the figure below.
            typed += t.frames;
            value.append(", at most ").append(grouped(static_cast<long long>(t.most))).append(" B a key");
        }
        std::string what = steps[s].what;
        what.append(" (").append(std::to_string(t.frames)).append(t.frames == 1 ? " frame)" : " frames)");
        figures.line(what, value);
    }
    figures.line("keys, frames", std::to_string(keys) + ", " + std::to_string(run.frames.size()));
    // The goal is tested on the exact counts, not on the rounded percentage: 2,504 bytes of 10,000
    // print as 25.0%, yet 4 * 2,504 = 10,016 misses it.
    figures.goal("whole run / full repaints", grouped(static_cast<long long>(total)) + " B, " +
                                                   fixed(100.0 * static_cast<double>(total) / static_cast<double>(repaints), 1) + "%",
                 "<= 25%", 4 * total <= repaints);
    // The bells are no part of drawing.
    std::size_t drawn = 0, onScreen = 0;
    for (const Frame& f : run.frames) {
        drawn += f.bytes - f.bells;
        onScreen += f.onScreen;
    }
    std::string why;
    // Without a count from ncurses only this comparison is reported missing; the figures after it
    // still follow.
    if (const std::optional<std::size_t> curses = cursesBytes(run.frames, why)) {
        figures.line("ncurses drawing the same frames, TERM=" + std::string(kTerm), grouped(static_cast<long long>(*curses)) + " B");
        const double against = static_cast<double>(drawn) / static_cast<double>(*curses);
        figures.goal("typical run against ncurses", fixed(against, 2) + "x", "<= 0.65x", against <= 0.65);
    } else {
        figures.missing("typical run against ncurses", why);
    }
    figures.line("the same frames under TERM=screen (no erasing)", grouped(static_cast<long long>(onScreen)) + " B");
    // The heaviest frame of all the typing steps decides. Without any such frame worstKey would be
    // 0 and meet the limit, so typed has to be above zero.
    figures.goal("a key typed in line input, at most", grouped(static_cast<long long>(worstKey)) + " B (" +
                                                           std::to_string(typed) + " keys)",
                 "<= 36 B", typed > 0 && worstKey <= 36);

    figures.section("Heap allocations of the hot paths");
    // Each depth gets a renderer of its own and runs through all the frames. The label says one
    // frame fewer, because the first is drawn before the counting.
    for (platform::ColourDepth depth : {platform::ColourDepth::Sixteen, platform::ColourDepth::TrueColour}) {
        std::size_t written = 0;
        const std::size_t allocations = renderAllocations(run.frames, depth, written);
        figures.goal(std::string("renderer diff, ") + (depth == platform::ColourDepth::Sixteen ? "16" : "24-bit") +
                         " colour, " + std::to_string(run.frames.size() - 1) + " frames",
                     grouped(static_cast<long long>(allocations)) + " for " + grouped(static_cast<long long>(written)) +
                         " B",
                     "0", allocations == 0);
    }
    std::size_t decoded = 0;
    const std::string input = terminalInput();
    // Called ahead of the figure, because it also fills in the number of keys that the label
    // shows.
    const std::size_t allocations = decodeAllocations(input, decoded);
    figures.goal("key decoder, " + grouped(static_cast<long long>(input.size())) + " B, " +
                     grouped(static_cast<long long>(decoded)) + " keys",
                 grouped(static_cast<long long>(allocations)), "0", allocations == 0);

    // A timing is empty when its benchmark has no result, and the lines that need it are then left
    // out.
    const std::optional<double> keystroke = timings["RenderKeystroke"];
    const std::optional<double> repaint = timings["RenderRepaint"];
    if (keystroke && repaint) {
        figures.line("render a typed key", duration(*keystroke));
        figures.line("render a full repaint", duration(*repaint));
        figures.line("repaint / typed key", ratio(*repaint / *keystroke));
    }
    // Bytes of one pass divided by its seconds: 65,000 bytes in 0.0005 s give 130 MB/s. The input
    // has to be the one DecodeKeys was timed with, and both come from terminalInput().
    if (const std::optional<double> decode = timings["DecodeKeys"])
        figures.line("decode terminal input", fixed(static_cast<double>(input.size()) / *decode / 1e6, 0) + " MB/s");
}

}  // namespace erkp::bench
