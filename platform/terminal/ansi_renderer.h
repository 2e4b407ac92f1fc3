// Turns the text-mode screen into the bytes an ANSI terminal needs to show it.
//
// The renderer remembers what it drew, where the terminal's cursor stands and
// which colours are set, and sends only what changed.  For each frame and
// each row it sends whichever is shortest of: the changed cells one by one,
// with short relative moves between them (or the unchanged cells between
// them written again when that is shorter than a move); runs of blanks
// erased (ECH), the rest of a row (EL) or of the display (ED) erased where
// the terminal fills erased cells with the current colours; or, when most of
// the screen turns into blanks of one colour, the whole display erased in
// that colour and the rest drawn on it.  The glyphs of a colour or two may
// be left for passes of their own, and those in the colours already set
// drawn before all else, where that spares changing colours.
//
// Each way of drawing a frame is a plan; the plans are costed without being
// written, from row costs found once a frame, and only the shortest is
// written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/text_mode.h"

namespace erkp::platform {

enum class ColourDepth {
    Sixteen,    // the terminal's own 16 colours, whatever its theme makes of them
    TrueColour  // the exact VGA palette as 24-bit colour
};

// COLORTERM names the depth a terminal offers; only truecolor or 24bit
// count.  Inside GNU screen, which sets STY in each of its windows, sixteen
// colours whatever COLORTERM says: it passes on the variable of the terminal
// it runs in, but drops 24-bit colour sequences.
ColourDepth colourDepthFor(const char* colorterm, const char* sty = nullptr);

// What an erase leaves in the cells it clears.
enum class Erasing {
    Unknown,  // maybe the terminal's default colours (GNU screen): nothing is erased, every cell written
    InColour  // blanks in the current colours (xterm, VTE, Konsole, rxvt, the Linux console, tmux, alacritty, st)
};

// TERM names the terminal; those known to erase in the current colours are
// trusted with it, every other one (screen* among them) is not, nor any
// inside GNU screen (STY set), which erases in its own default colours
// whatever TERM its windows are given.
Erasing erasingFor(const char* term, const char* sty = nullptr);

class AnsiRenderer {
public:
    explicit AnsiRenderer(ColourDepth depth = ColourDepth::Sixteen, Erasing erasing = Erasing::Unknown);
    ~AnsiRenderer();
    AnsiRenderer(AnsiRenderer&&) noexcept;
    AnsiRenderer& operator=(AnsiRenderer&&) noexcept;

    // Appends to out the bytes that bring the terminal from the screen last
    // drawn to these cells and this cursor.  The first call, and the first
    // after invalidate(), covers every cell.
    void render(const TextBuffer& cells, const TextCursor& cursor, std::string& out);

    // The terminal's content is unknown (resized, written by someone else):
    // the next render repaints it all.
    void invalidate();

    // The terminal's size in cells, 0 when it is not known.  An erase to the
    // end of a row, or of the whole display, would also clear what lies
    // beyond 80 columns or 25 rows: they are used only when the terminal is
    // known to have exactly 80 columns (and exactly the rows drawn).  Until
    // told, it is taken to be 80 by 25.
    void setTerminalSize(int columns, int rows) {
        terminalColumns_ = columns;
        terminalRows_ = rows;
    }

    // How many rows the terminal shows, 23 to 25: the rows of the cells
    // drawn, from the first (a smaller window is handed its view of the
    // screen, screen_window.h).
    void setRows(int rows) {
        if (rows != rows_) invalidate();
        rows_ = rows;
    }

    // Whether a line feed only moves the cursor down, as it does when the
    // terminal's output processing is off; until told, it is not used on
    // its own, only after a carriage return.
    void setPlainLineFeed(bool plain) { plainLineFeed_ = plain; }

    // Appends the bytes that hand the terminal back: colours reset, autowrap
    // on, the cursor visible at column 1 of the row below the last one used
    // (the cursor's own row when it stands in column 1).
    static void appendFarewell(const TextCursor& cursor, std::string& out);

private:
    // What is known of the terminal from frame to frame, and the room the
    // search for a frame's plan works in (ansi_renderer.cpp).
    class Planner;

    ColourDepth depth_;
    Erasing erasing_;
    int rows_ = kRows;
    int terminalColumns_ = kColumns;
    int terminalRows_ = kRows;
    bool plainLineFeed_ = false;
    std::optional<bool> cursorShown_;
    std::unique_ptr<Planner> planner_;
};

}  // namespace erkp::platform
