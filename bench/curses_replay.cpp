// The frames of a run drawn by ncurses, for the benchmark to set the
// renderer's bytes beside (curses_draw.h): ncurses chooses what to send with
// its own cost model; what it writes between the two markers is what the
// frames cost.
//
// Usage: erkp_curses_replay FRAMES, where FRAMES holds for each frame the
// 2,000 cells (code page 437 code, then attribute byte) row by row and the
// text cursor (shown 0 or 1, row, column).
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "bench/curses_draw.h"
#include "bench/curses_frames.h"

namespace {

void say(std::string_view text) {
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) std::perror("write");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace erkp::bench;
    using curses_frames::kFrameBytes;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FRAMES\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty() || bytes.size() % kFrameBytes != 0) {
        std::fprintf(stderr, "%s: not a file of frames\n", argv[1]);
        return 2;
    }

    std::setlocale(LC_ALL, "");
    initscr();
    curses_draw::start();
    // ncurses' own start, clearing the screen, is not counted.
    refresh();

    say(curses_frames::kBegin);
    for (std::size_t at = 0; at < bytes.size(); at += kFrameBytes) {
        erkp::platform::TextBuffer cells;
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = {bytes[at + 2 * i], bytes[at + 2 * i + 1]};
        const unsigned char* cursor = bytes.data() + at + 2 * cells.size();
        curses_draw::put(cells, {cursor[0] != 0, cursor[1], cursor[2]});
        refresh();
    }
    say(curses_frames::kEnd);
    endwin();
    return 0;
}
