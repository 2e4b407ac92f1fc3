// The frames of a run drawn by ncurses, for the benchmark to set the
// renderer's bytes beside: every cell of every frame put with one
// mvadd_wch, and one refresh a frame, as a curses program that keeps the
// whole screen in its window would draw it.  ncurses chooses what to send
// with its own cost model; what it writes between the two markers is what
// the frames cost.
//
// Usage: erkp_curses_replay FRAMES, where FRAMES holds for each frame the
// 2,000 cells (code page 437 code, then attribute byte) row by row and the
// text cursor (shown 0 or 1, row, column).
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "bench/curses_frames.h"
#include "platform/cp437.h"

namespace {

void say(std::string_view text) {
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) std::perror("write");
}

// The PC orders its colours blue-green-red from bit 0, curses red-green-blue.
short cursesColour(int pc) { return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8)); }

short pairOf(std::uint8_t attr) { return static_cast<short>(1 + (attr & 0x0F) * 8 + ((attr >> 4) & 0x07)); }

}  // namespace

int main(int argc, char** argv) {
    using namespace erkp::bench::curses_frames;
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
    raw();
    noecho();
    nonl();
    start_color();
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair(pairOf(static_cast<std::uint8_t>(bg << 4 | fg)), cursesColour(fg), cursesColour(bg));
    // ncurses' own start, clearing the screen, is not counted.
    refresh();

    say(kBegin);
    for (std::size_t at = 0; at < bytes.size(); at += kFrameBytes) {
        const unsigned char* frame = bytes.data() + at;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const unsigned char* cell = frame + 2 * (row * kColumns + column);
                const wchar_t glyph[2] = {static_cast<wchar_t>(erkp::platform::unicodeOf(cell[0])), 0};
                cchar_t c;
                setcchar(&c, glyph, (cell[1] & 0x80) ? A_BLINK : A_NORMAL, pairOf(cell[1]), nullptr);
                mvadd_wch(row, column, &c);
            }
        }
        const unsigned char* cursor = frame + 2 * kRows * kColumns;
        curs_set(cursor[0] ? 1 : 0);
        // A hidden cursor may stay wherever the drawing leaves it.
        leaveok(stdscr, cursor[0] ? FALSE : TRUE);
        if (cursor[0]) move(cursor[1] - 1, cursor[2] - 1);
        refresh();
    }
    say(kEnd);
    endwin();
    return 0;
}
