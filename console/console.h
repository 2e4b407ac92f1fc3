// The console: the screen model with its colour pair and cursor, the drawing
// patterns every screen is made of, and the keyboard reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/glyphs.h"
#include "platform/clock.h"
#include "platform/key.h"
#include "platform/terminal.h"
#include "platform/text_mode.h"

namespace erkp::console {

using platform::kColumns;
using platform::kRows;

// A colour pair F on B: foreground 0-31 (16 + n is colour n blinking), background 0-7.
struct Colours {
    int fg = 7;
    int bg = 0;
    friend bool operator==(const Colours&, const Colours&) = default;
};

constexpr std::uint8_t attribute(Colours c) {
    return static_cast<std::uint8_t>(((c.bg & 7) << 4) | (c.fg & 15) | (c.fg >= 16 ? 0x80 : 0));
}

// Black on light grey: the background of every label and the colour of every shadow.
inline constexpr Colours kShadow{0, 7};

class Console {
public:
    Console(platform::Terminal& terminal, platform::Clock& clock);

    // --- state
    void setColour(Colours c) { colours_ = c; }
    Colours colours() const { return colours_; }
    void locate(int row, int column);
    int row() const { return row_; }
    int column() const { return column_; }

    // --- output by the printing rules
    // print makes a new line after the text, write does not.
    void print(std::string_view text);
    void write(std::string_view text);
    void newLine();
    void clear();

    // --- drawing patterns
    // Text at (row, column) in its colours with the drop shadow of its width.
    void label(int row, int column, Colours colours, std::string_view text);
    // The drop shadow of a label of width cells at (row, column): 220 right
    // of it and width x 223 below, one column to the right, in 0 on 7.
    void shadow(int row, int column, int width);
    // The shadow of a rectangle of rows top..bottom and columns column..column+width-1.
    void blockShadow(int top, int bottom, int column, int width);
    // n blanks in the given colours from (row, column).
    void bar(int row, int column, Colours colours, int n);
    // 79 blanks in 0 on 7 from column 1; column 80 is left alone.
    void clearRow(int row);

    // --- keyboard
    void beep();
    // "" when no key is waiting, else the key's one or two characters.
    std::string readKey();
    void keyWait();
    unsigned char oneKey();
    // Waits for the next key press and gives it as the keyboard does, of
    // whatever kind, for the line editor and the end prompt; the text cursor
    // is shown at the cursor position while it waits if asked.
    platform::Key waitForKeyPress(bool showCursor);
    void discardTypeahead();
    void pause(int milliseconds);

    // --- clock
    std::string dateText();
    std::string timeText();

    // --- plain console output, as the fatal error report writes it: the
    // cells written keep their colours.  Before any screen has been drawn it
    // goes to the terminal as plain text.
    void report(std::string_view text);
    void reportNewLine();

    // Brings the terminal up to date with the model.
    void present();

    const platform::TextBuffer& cells() const { return cells_; }
    const platform::Cell& cell(int row, int column) const {
        return cells_[platform::cellIndex(row, column)];
    }

private:
    void put(unsigned char ch, bool keepColour);
    void scroll();

    platform::Terminal& terminal_;
    platform::Clock& clock_;
    platform::TextBuffer cells_{};
    Colours colours_{7, 0};
    int row_ = 1;
    int column_ = 1;
    bool pendingWrap_ = false;
    // The lowest row written since the last clear, for the terminal.
    int lowestWritten_ = 0;
    bool cursorShown_ = false;
    // The terminal shows the model only from the first clear on.
    bool onScreen_ = false;
    std::optional<unsigned char> pendingScan_;
};

}  // namespace erkp::console
