/*
 * Draws text into a model of the screen, 25 rows of 80 cells, which reaches the terminal only
 * through present. The printing calls and drawing patterns all come down to put and newLine, which
 * share the cursor, the colours and the pending wrap. Calls that wait for a key, pause or beep
 * present first, so the user sees what was drawn. Until the first clear nothing is presented, and
 * report and reportNewLine send plain text instead.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdio>

#include "console/text.h"

namespace erkp::console {

using platform::Key;

Console::Console(platform::Terminal& terminal, platform::Clock& clock)
    : terminal_(terminal), clock_(clock) {}

void Console::locate(int row, int column) {
    row_ = row;
    column_ = column;
    // A wrap left from column 80 would otherwise move the next character one row below the place
    // asked for.
    pendingWrap_ = false;
}

// ---------------------------------------------------------------- printing

void Console::write(std::string_view text) {
    // Fit rule: a text that does not fit the rest of the row starts on the next.
    if (column_ != 1 && text.size() > static_cast<std::size_t>(kColumns - column_ + 1)) newLine();
    // The fit test is made once for the whole text: at column 75 six characters stay and seven
    // move down. A text longer than a full row is broken by put at column 80.
    for (char c : text) put(static_cast<unsigned char>(c), false);
}

void Console::print(std::string_view text) {
    write(text);
    newLine();
}

void Console::put(unsigned char ch, bool keepColour) {
    if (pendingWrap_) newLine();
    // Taken after the wrap above, so that it counts the row the character really lands on.
    lowestWritten_ = std::max(lowestWritten_, row_);
    platform::Cell& cell = cells_[platform::cellIndex(row_, column_)];
    cell.ch = ch;
    if (!keepColour) cell.attr = attribute(colours_);
    // Column 80 holds the cursor with a pending wrap, so that text ending
    // exactly at the edge leaves no empty row behind it.
    if (column_ == kColumns) pendingWrap_ = true;
    else ++column_;
}

// Also absorbs a pending wrap, so an 80-character print from column 1 moves down one row, not two.
// From row 24 or 25 it scrolls and leaves the cursor on row 24.
void Console::newLine() {
    pendingWrap_ = false;
    column_ = 1;
    if (row_ < kRows - 1) {
        ++row_;
    } else {
        // Rows 1 to 24 scroll; row 25 never moves.
        scroll();
        row_ = kRows - 1;
    }
}

void Console::scroll() {
    lowestWritten_ = std::max(lowestWritten_, kRows - 1);
    // Top to bottom, so each row is copied up before it is overwritten.
    for (int r = 1; r < kRows - 1; ++r)
        for (int c = 1; c <= kColumns; ++c)
            cells_[platform::cellIndex(r, c)] = cells_[platform::cellIndex(r + 1, c)];
    for (int c = 1; c <= kColumns; ++c)
        cells_[platform::cellIndex(kRows - 1, c)] = {' ', attribute(colours_)};
}

// Blanks all 25 rows, row 25 included, in the current colours, so set those first. The blank
// screen shows at the next present.
void Console::clear() {
    cells_.fill({' ', attribute(colours_)});
    lowestWritten_ = 0;
    locate(1, 1);
    onScreen_ = true;
}

// --------------------------------------------------------- drawing patterns

void Console::label(int row, int column, Colours colours, std::string_view text) {
    // The text must end before column 80: the fit rule could move a longer one down, while the
    // shadow stays at the given place. The colours are left at kShadow.
    locate(row, column);
    setColour(colours);
    print(text);
    shadow(row, column, static_cast<int>(text.size()));
}

void Console::shadow(int row, int column, int width) {
    setColour(kShadow);
    locate(row, column + width);
    print(character(glyph::kLowerHalf));
    locate(row + 1, column + 1);
    print(copies(static_cast<std::size_t>(width), glyph::kUpperHalf));
}

// For rows 5 to 7, column 10 and width 20, column 30 gets 220 on row 5 and 219 on rows 6 and 7,
// and row 8 gets 223 in columns 11 to 30.
void Console::blockShadow(int top, int bottom, int column, int width) {
    setColour(kShadow);
    locate(top, column + width);
    print(character(glyph::kLowerHalf));
    for (int r = top + 1; r <= bottom; ++r) {
        locate(r, column + width);
        print(character(glyph::kFullBlock));
    }
    locate(bottom + 1, column + 1);
    print(copies(static_cast<std::size_t>(width), glyph::kUpperHalf));
}

void Console::bar(int row, int column, Colours colours, int n) {
    locate(row, column);
    setColour(colours);
    print(copies(static_cast<std::size_t>(n), ' '));
}

void Console::clearRow(int row) { bar(row, 1, kShadow, kColumns - 1); }

// ---------------------------------------------------------------- keyboard

void Console::beep() {
    present();
    terminal_.bell();
}

std::string Console::readKey() {
    std::optional<Key> key = terminal_.pollKey();
    if (!key) return {};
    switch (key->kind) {
        case Key::Kind::Character: return character(key->code);
        // The list form keeps the leading zero byte, so the string has length 2.
        case Key::Kind::Extended: return std::string{'\0', static_cast<char>(key->code)};
        case Key::Kind::Unmappable: beep(); return {};
        case Key::Kind::Silent:
        case Key::Kind::Break: return {};
    }
    return {};
}

void Console::keyWait() {
    present();
    for (;;) {
        Key key = terminal_.waitKey();
        switch (key.kind) {
            // A character outside the code page is a character key all the same.
            case Key::Kind::Character:
            case Key::Kind::Extended:
            case Key::Kind::Unmappable: return;
            case Key::Kind::Silent:
            case Key::Kind::Break: break;
        }
    }
}

// An extended key takes two calls: the first gives 0, the next its scan code without waiting.
unsigned char Console::oneKey() {
    if (pendingScan_) {
        unsigned char scan = *pendingScan_;
        pendingScan_.reset();
        return scan;
    }
    present();
    for (;;) {
        Key key = terminal_.waitKey();
        switch (key.kind) {
            case Key::Kind::Character: return key.code;
            case Key::Kind::Extended: pendingScan_ = key.code; return 0;
            // No character to give: code 0, which every caller refuses
            // with a beep and a redraw, as it does any other key.
            case Key::Kind::Break:
            // No scan code is stored here, so the next call waits for a new key.
            case Key::Kind::Unmappable: return 0;
            case Key::Kind::Silent: break;
        }
    }
}

platform::Key Console::waitForKeyPress(bool showCursor) {
    cursorShown_ = showCursor;
    present();
    Key key = terminal_.waitKey();
    // Takes effect on the terminal at the next present.
    cursorShown_ = false;
    return key;
}

void Console::discardTypeahead() { terminal_.discardTypeahead(); }

void Console::pause(int milliseconds) {
    present();
    clock_.sleep(milliseconds);
}

// ------------------------------------------------------------------- clock

std::string Console::dateText() {
    platform::DateTime t = clock_.now();
    char text[16];
    // 1996 gives "19" and "96", 2004 gives "20" and "04".
    std::snprintf(text, sizeof text, "%02d-%02d-%s%02d", t.month, t.day, t.year < 2000 ? "19" : "20",
                  t.year % 100);
    return text;
}

std::string Console::timeText() {
    platform::DateTime t = clock_.now();
    // Rounded to the nearest second; 23:59:59.50 and later gives 00:00:00.
    int seconds = (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
    // 13:05:09.50 makes 47110 seconds, shown as 13:05:10.
    seconds %= 24 * 60 * 60;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// ------------------------------------------------------------ plain output

void Console::report(std::string_view text) {
    // Goes through put directly, without the fit rule, so a long report breaks at column 80 even
    // inside a word.
    for (char c : text) put(static_cast<unsigned char>(c), true);
    if (!onScreen_) terminal_.plain(text);
}

void Console::reportNewLine() {
    newLine();
    if (!onScreen_) terminal_.plain("\r\n");
}

void Console::present() {
    if (!onScreen_) return;
    platform::TextCursor cursor{cursorShown_, row_, column_};
    terminal_.setLowestWritten(lowestWritten_);
    terminal_.present(cells_, cursor);
}

}  // namespace erkp::console
