// Turns the text-mode screen into the bytes an ANSI terminal needs to show it.
//
// The renderer remembers what it drew, where the terminal's cursor stands and
// which colours are set, and sends only what changed: the changed cells, the
// cursor moves between them and the colour parameters that differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text_mode.h"

namespace erkp::platform {

enum class ColourDepth {
    Sixteen,    // the terminal's own 16 colours, whatever its theme makes of them
    TrueColour  // the exact VGA palette as 24-bit colour
};

// COLORTERM names the depth a terminal offers; only truecolor or 24bit count.
ColourDepth colourDepthFor(const char* colorterm);

class AnsiRenderer {
public:
    explicit AnsiRenderer(ColourDepth depth = ColourDepth::Sixteen) : depth_(depth) {}

    // Appends to out the bytes that bring the terminal from the screen last
    // drawn to these cells and this cursor.  The first call, and the first
    // after invalidate(), clears the terminal and draws every cell.
    void render(const TextBuffer& cells, const TextCursor& cursor, std::string& out);

    // How many rows the terminal shows: 24 or 25.  Row 25 is drawn only
    // where the terminal has it; no screen writes it but to clear it.
    void setRows(int rows) {
        if (rows != rows_) invalidate();
        rows_ = rows;
    }

    // The terminal's content is unknown (resized, written by someone else):
    // the next render repaints it all.
    void invalidate() {
        drawn_.reset();
        cursorShown_.reset();
    }

    // Appends the bytes that hand the terminal back: colours reset, autowrap
    // on, the cursor visible at column 1 of the row below the last one used
    // (the cursor's own row when it stands in column 1).
    static void appendFarewell(const TextCursor& cursor, std::string& out);

private:
    // The SGR parameters that select an attribute byte, without Esc [ and m.
    std::string sgrParameters(std::uint8_t attr) const;
    void moveTo(int row, int column, std::string& out);
    void setAttribute(std::uint8_t attr, std::string& out);
    void appendForeground(int colour, std::string& out) const;
    void appendBackground(int colour, std::string& out) const;

    ColourDepth depth_;
    int rows_ = kRows;
    std::optional<TextBuffer> drawn_;
    // What the terminal has now; none when not known.
    std::optional<std::uint8_t> attr_;
    int row_ = 0;  // 0: unknown
    int column_ = 0;
    std::optional<bool> cursorShown_;
};

}  // namespace erkp::platform
