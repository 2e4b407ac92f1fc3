/*
 * Compares the wanted screen with a remembered copy of the drawn one and appends escape sequences
 * and UTF-8 text for the cells that differ. render() walks the cells row by row; for each changed
 * one moveTo() places the cursor and setAttribute() sets the colours, both silent when the
 * remembered state already fits. That state must follow every byte sent, or later output lands in
 * the wrong place or colour.
 */
#include "platform/ansi_renderer.h"

#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace erkp::platform {

namespace {

// The VGA text palette, in PC colour order.
constexpr std::array<std::array<int, 3>, 16> kVga = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The PC orders its colours blue-green-red from bit 0, SGR red-green-blue.
int sgrColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// Selector 38 sets the foreground and 48 the background: colour 1 as foreground gives
// "38;2;0;0;170". The colour indexes kVga unchecked, so it must be 0 to 15.
void appendRgb(std::string& out, int selector, int colour) {
    appendNumber(out, selector);
    out += ";2";
    for (int component : kVga[colour]) {
        out += ';';
        appendNumber(out, component);
    }
}

int foregroundOf(std::uint8_t attr) { return attr & 0x0F; }
// Bit 7 is the blink flag, which leaves three bits for the background: 0x9E is colour 14 on 1,
// blinking.
int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 0x07; }
bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

}  // namespace

ColourDepth colourDepthFor(const char* colorterm) {
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourDepth::TrueColour;
    return ColourDepth::Sixteen;
}

// In sixteen colours the upper eight have their own range from 90: colour 12 gives 90 +
// sgrColour(4) = 91.
void AnsiRenderer::appendForeground(int colour, std::string& out) const {
    if (depth_ == ColourDepth::TrueColour) appendRgb(out, 38, colour);
    else appendNumber(out, (colour < 8 ? 30 : 90) + sgrColour(colour & 7));
}

void AnsiRenderer::appendBackground(int colour, std::string& out) const {
    if (depth_ == ColourDepth::TrueColour) appendRgb(out, 48, colour);
    else appendNumber(out, 40 + sgrColour(colour));
}

std::string AnsiRenderer::sgrParameters(std::uint8_t attr) const {
    std::string out;
    appendForeground(foregroundOf(attr), out);
    out += ';';
    appendBackground(backgroundOf(attr), out);
    if (blinks(attr)) out += ";5";
    return out;
}

void AnsiRenderer::setAttribute(std::uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    out += "\x1b[";
    if (!attr_) {
        // Nothing known of the terminal's state: reset, then set it all.
        out += "0;";
        out += sgrParameters(attr);
    } else {
        // The three parts compared below cover all eight bits, so a changed attribute yields at
        // least one parameter; an empty list would reset the colours. From 0x1F to 0x4F only "41"
        // is sent.
        bool first = true;
        auto separate = [&] {
            if (!first) out += ';';
            first = false;
        };
        if (foregroundOf(attr) != foregroundOf(*attr_)) {
            separate();
            appendForeground(foregroundOf(attr), out);
        }
        if (backgroundOf(attr) != backgroundOf(*attr_)) {
            separate();
            appendBackground(backgroundOf(attr), out);
        }
        if (blinks(attr) != blinks(*attr_)) {
            separate();
            out += blinks(attr) ? "5" : "25";
        }
    }
    out += 'm';
    attr_ = attr;
}

void AnsiRenderer::moveTo(int row, int column, std::string& out) {
    if (row == row_ && column == column_) return;
    out += "\x1b[";
    if (row == row_) {
        appendNumber(out, column);
        out += 'G';
    } else {
        // A parameter left out counts as 1: row 5, column 1 is sent as "5H", and row 1, column 7
        // as ";7H".
        if (row != 1 || column != 1) appendNumber(out, row);
        if (column != 1) {
            out += ';';
            appendNumber(out, column);
        }
        out += 'H';
    }
    row_ = row;
    column_ = column;
}

void AnsiRenderer::render(const TextBuffer& cells, const TextCursor& cursor, std::string& out) {
    const bool full = !drawn_;
    if (full) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        // The reset gives the terminal's default colours, which match no attribute byte, so the
        // first cell must set its own in full. invalidate() leaves attr_ and the position alone;
        // they are brought up to date here.
        attr_.reset();
        row_ = 1;
        column_ = 1;
        drawn_ = cells;
    }
    TextBuffer& drawn = *drawn_;

    // A cell in the last column would let the terminal wrap, and at the
    // bottom right even scroll; with autowrap off it simply stays put.
    bool lastColumn = full;
    // This search has to come before the drawing loop, which overwrites the remembered cells it
    // compares with.
    for (int row = 1; row <= rows_ && !lastColumn; ++row) {
        std::size_t i = cellIndex(row, kColumns);
        lastColumn = cells[i] != drawn[i];
    }
    if (lastColumn) out += "\x1b[?7l";

    for (int row = 1; row <= rows_; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const std::size_t i = cellIndex(row, column);
            const Cell cell = cells[i];
            if (!full && cell == drawn[i]) continue;
            drawn[i] = cell;
            moveTo(row, column, out);
            setAttribute(cell.attr, out);
            appendUtf8(out, unicodeOf(cell.ch));
            // The terminal moves on one column by itself, so the next cell of a run needs no
            // cursor move. Zero matches no real row, which forces a full move after column 80.
            if (column < kColumns) {
                ++column_;
            } else {
                // Column 80 may be the terminal's last or not: the cursor's
                // place is no longer known.
                row_ = 0;
                column_ = 0;
            }
        }
    }
    if (lastColumn) out += "\x1b[?7h";

    if (cursor.visible) {
        moveTo(cursor.row, cursor.column, out);
        // An unknown state is unequal to both true and false, so the first render after
        // invalidate() sends the cursor's visibility either way.
        if (cursorShown_ != true) out += "\x1b[?25h";
    } else if (cursorShown_ != false) {
        out += "\x1b[?25l";
    }
    cursorShown_ = cursor.visible;
}

void AnsiRenderer::appendFarewell(const TextCursor& cursor, std::string& out) {
    out += "\x1b[0m\x1b[?7h\x1b[";
    appendNumber(out, cursor.row);
    out += 'H';
    // A new line rather than a move, so that row 25 of a 25-row terminal
    // scrolls up and leaves a row free below it.
    if (cursor.column != 1) out += "\r\n";
    out += "\x1b[?25h";
}

}  // namespace erkp::platform
