/*
 * Measures how long ncurses takes to draw one frame, with its output going to /dev/null. The
 * constructor sets up a screen on two streams, and refreshSeconds puts up the earlier frame
 * untimed, then times the single refresh that turns it into the new one. Built without
 * ERKP_CURSES_TIMING, the same members leave screen_ null, so ready() is false.
 */
#include "bench/curses_timing.h"

#ifdef ERKP_CURSES_TIMING

#include <chrono>

#include "bench/curses_draw.h"

namespace erkp::bench {

CursesTiming::CursesTiming() : out_(std::fopen("/dev/null", "w")), in_(std::fopen("/dev/null", "r")) {
    // Leaving early keeps screen_ null, which ready() reports; refreshSeconds itself does not
    // check.
    if (!out_ || !in_) return;
    screen_ = newterm("xterm-256color", out_, in_);
    if (!screen_) return;
    set_term(screen_);
    resizeterm(platform::kRows, platform::kColumns);
    curses_draw::start();
}

CursesTiming::~CursesTiming() {
    if (screen_) {
        endwin();
        delscreen(screen_);
    }
    // Closed only after the screen is gone, since endwin() still writes to out_.
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
}

double CursesTiming::refreshSeconds(const platform::TextBuffer* from, const platform::TextCursor& fromCursor,
                                    const platform::TextBuffer& to, const platform::TextCursor& toCursor) {
    // Makes the next refresh repaint from nothing, so no frame of an earlier call affects this
    // one.
    clearok(curscr, TRUE);
    erase();
    refresh();
    if (from) {
        curses_draw::put(*from, fromCursor);
        refresh();
    }
    curses_draw::put(to, toCursor);
    const auto start = std::chrono::steady_clock::now();
    refresh();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace erkp::bench

#else

namespace erkp::bench {

CursesTiming::CursesTiming() = default;
CursesTiming::~CursesTiming() = default;
double CursesTiming::refreshSeconds(const platform::TextBuffer*, const platform::TextCursor&, const platform::TextBuffer&,
                                    const platform::TextCursor&) {
    return 0;
}

}  // namespace erkp::bench

#endif
