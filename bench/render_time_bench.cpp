// How long the renderer takes to choose and write a frame, set beside
// ncurses' refresh() of the same frame over the same screen, both writing to
// /dev/null: every frame of the typical run, each over the one before it,
// and frames that replace one screen by another (the opening screens, the
// menu and a list over each other, the fatal error report over a list).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/curses_timing.h"
#include "bench/figures.h"
#include "bench/typical_run.h"
#include "platform/terminal/ansi_renderer.h"
#include "platform/failure.h"
#include "testing/harness.h"

namespace erkp::bench {

namespace {

using platform::TextBuffer;
using platform::TextCursor;
using Clock = std::chrono::steady_clock;

// Each frame is drawn this many times by each, the two taking turns, so that
// both meet the machine as it is; its shortest time counts.
constexpr int kTurns = 21;

// A frame drawn over another, or over a screen cleared or unknown.
struct Change {
    std::string what;
    bool typical = false;  // of the typical run, or a change of screens
    std::optional<std::size_t> from;
    std::size_t to = 0;
    double ours = 0;
    double curses = 0;
};

struct Frames {
    std::vector<ShownFrame> all;
    std::vector<Change> changes;
};

bool shows(const ShownFrame& frame, int row, int column, std::string_view text) {
    return testing::cellsText(frame.cells, row, column, static_cast<int>(text.size())) == text;
}

// The screens of a run of their own: the opening screens, the menu, a list
// of two entries, the menu again, the list again and the fatal error report
// when the keyboard fails at it.  Each of them over the one before.
bool addScreenChanges(Frames& frames, std::string& why) {
    testing::ProgramRun program;
    program.dir.write("TD122493.DAT", "\"Buy milk\",\"At the corner shop\"\r\n\"Call Bob\",\"\"\r\n");
    std::vector<ShownFrame> shown;
    program.terminal.onPresent = [&](const TextBuffer& cells, const TextCursor& cursor) {
        shown.push_back({cells, cursor, ""});
    };
    program.pastOpeningScreens().type("2").type("12/24/93\r").type(" ").type("2").type("12/24/93\r").failRead(kDeviceIoError);
    program.run();

    // The first frame after `from` that shows the text; past the end when none does.
    auto find = [&](std::size_t from, int row, int column, std::string_view text) {
        std::size_t i = from;
        while (i < shown.size() && !shows(shown[i], row, column, text)) ++i;
        return i;
    };
    constexpr std::string_view kMenu = " Enter option: ", kList = " End of list.  Press any key. ";
    const std::size_t title = find(0, 9, 30, " ERRANDKEEPER TODAY "), owner = find(title, 10, 13, " Exclusively used by ");
    const std::size_t menu = find(owner, 18, 33, kMenu), list = find(menu, 20, 5, kList);
    const std::size_t menuAgain = find(list, 18, 33, kMenu), listAgain = find(menuAgain, 20, 5, kList);
    bool reported = false;
    for (int row = 1; row <= platform::kRows && !shown.empty(); ++row)
        reported = reported || testing::rowText(shown.back().cells, row).starts_with("Hit any key to return to system");
    if (listAgain >= shown.size() || !reported) {
        why = "the run of screen changes did not show them all";
        return false;
    }
    const std::size_t base = frames.all.size();
    const std::size_t picked[] = {0, title, owner, menu, list, menuAgain, listAgain, shown.size() - 1};
    for (std::size_t i : picked) frames.all.push_back(shown[i]);
    auto change = [&](std::string what, std::optional<std::size_t> from, std::size_t to) {
        frames.changes.push_back({std::move(what), false, from ? std::optional(base + *from) : std::nullopt, base + to});
    };
    change("the logo screen, the first frame", std::nullopt, 0);
    change("the title screen over the logo", 0, 1);
    change("the owner screen over the title screen", 1, 2);
    change("the menu over the owner screen", 2, 3);
    change("a list over the menu", 3, 4);
    change("the menu over a list", 4, 5);
    change("the fatal error report over a list", 6, 7);
    return true;
}

Frames framesToTime(std::string& why) {
    Frames frames;
    const std::vector<ShownFrame>& typical = typicalRunFrames();
    if (typical.empty()) {
        why = "the typical run did not end at the launcher";
        return {};
    }
    frames.all = typical;
    for (std::size_t i = 0; i < typical.size(); ++i)
        frames.changes.push_back({"typical run frame " + std::to_string(i + 1) + " (" + typical[i].step + ")", true,
                                  i == 0 ? std::nullopt : std::optional(i - 1), i});
    if (!addScreenChanges(frames, why)) return {};
    return frames;
}

// Each frame drawn over the frame before it, in turns: by ncurses, from a
// screen it cleared and then drew the frame before with; by the renderer as
// the terminal runs it under TERM=xterm-256color, from a full repaint of the
// frame before, writing the frame to /dev/null.
bool timeFrames(Frames& frames, std::string& why) {
#ifndef ERKP_CURSES_TIMING
    (void)frames;
    why = "ncurses was not found at the build (apt-get install libncurses-dev)";
    return false;
#else
    CursesTiming curses;
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!curses.ready() || nowhere < 0) {
        why = "ncurses or /dev/null could not be set up";
        if (nowhere >= 0) ::close(nowhere);
        return false;
    }
    platform::AnsiRenderer renderer(platform::ColourDepth::Sixteen, platform::erasingFor("xterm-256color"));
    renderer.setPlainLineFeed(true);
    std::string out;
    out.reserve(64 * 1024);
    for (Change& change : frames.changes) {
        const ShownFrame* from = change.from ? &frames.all[*change.from] : nullptr;
        const ShownFrame& to = frames.all[change.to];
        change.ours = change.curses = 1e9;
        for (int n = 0; n < kTurns; ++n) {
            change.curses = std::min(change.curses, curses.refreshSeconds(from ? &from->cells : nullptr,
                                                                          from ? from->cursor : TextCursor{}, to.cells,
                                                                          to.cursor));
            renderer.invalidate();
            if (from) renderer.render(from->cells, from->cursor, out);
            out.clear();
            const Clock::time_point start = Clock::now();
            renderer.render(to.cells, to.cursor, out);
            if (::write(nowhere, out.data(), out.size()) < 0) break;
            change.ours = std::min(change.ours, std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    ::close(nowhere);
    return true;
#endif
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Comparison {
    double median = 0;
    const Change* slowest = nullptr;
};

Comparison compare(const Frames& frames, std::optional<bool> typical) {
    Comparison c;
    std::vector<double> ratios;
    for (const Change& change : frames.changes) {
        if (typical && change.typical != *typical) continue;
        ratios.push_back(change.ours / change.curses);
        if (!c.slowest || change.ours > c.slowest->ours) c.slowest = &change;
    }
    c.median = median(ratios);
    return c;
}

std::string against(double ratio) { return fixed(ratio, 2) + "x"; }

}  // namespace

void renderTimeFigures(Figures& figures) {
    figures.section("Render time per frame against ncurses' refresh() of the same frame, both to /dev/null (best of " +
                    std::to_string(kTurns) + ")");
    std::string why;
    Frames frames = framesToTime(why);
    if (frames.changes.empty() || !timeFrames(frames, why)) {
        figures.missing("render time against ncurses", why);
        return;
    }

    for (const bool typical : {true, false}) {
        const Comparison c = compare(frames, typical);
        std::size_t count = 0;
        for (const Change& change : frames.changes) count += change.typical == typical ? 1 : 0;
        figures.line(std::string(typical ? "the typical run, " : "changes of screen, ") + std::to_string(count) + " frames",
                     "median " + against(c.median) + ", slowest frame " + against(c.slowest->ours / c.slowest->curses));
    }
    const Comparison all = compare(frames, std::nullopt);
    const double slowest = all.slowest->ours / all.slowest->curses;
    std::printf("render time against ncurses: %s (median), %s (slowest frame)\n", against(all.median).c_str(),
                against(slowest).c_str());
    figures.line("heaviest frame: " + all.slowest->what,
                 duration(all.slowest->ours) + ", ncurses " + duration(all.slowest->curses));
    figures.goal("median frame against ncurses", against(all.median), "<= 1.00x", all.median <= 1.0);
    figures.goal("slowest frame against ncurses", against(slowest), "<= 1.00x", slowest <= 1.0);
}

}  // namespace erkp::bench
