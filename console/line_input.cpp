#include "console/line_input.h"

#include "console/fatal.h"
#include "console/text.h"

namespace erkp::console {

using platform::Key;
using Effect = LineEditor::Effect;
using Outcome = LineEditor::Outcome;

namespace {

namespace ctrl {
inline constexpr unsigned char B = 2, C = 3, E = 5, F = 6, G = 7, K = 11, L = 12, N = 14, R = 18, U = 21;
inline constexpr unsigned char Backspace = 8, Tab = 9, Enter = 13, Esc = 27;
}  // namespace ctrl

constexpr unsigned char kFirstTypable = 32;
constexpr std::size_t kTabStop = 8;

constexpr Outcome kBeep{Effect::Beeped, 0, true};
constexpr Outcome kNothing{Effect::Ignored, 0, false};

Outcome changedFrom(std::size_t position) { return {Effect::Changed, position, false}; }

// Alt with a letter gives the letter key's scan code: the rows Q-P, A-L and Z-M.
bool isAltLetter(unsigned char scan) {
    return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50);
}

bool isWordCharacter(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// ------------------------------------------------------------------ editor

Outcome LineEditor::apply(Key key) {
    switch (key.kind) {
        case Key::Kind::Character:
            return key.code >= kFirstTypable ? character(key.code) : control(key.code);
        case Key::Kind::Extended: return extended(key.code);
        case Key::Kind::Break: return {Effect::Break, 0, false};
        case Key::Kind::Unmappable: return kBeep;
        case Key::Kind::Silent: return kNothing;
    }
    return kNothing;
}

Outcome LineEditor::character(unsigned char code) {
    const std::size_t from = position_;
    return put(code) ? changedFrom(from) : kBeep;
}

// Every control code the editor does not use is refused, so that no code
// below 32 ever enters a line (and so never reaches a list file).
Outcome LineEditor::control(unsigned char code) {
    switch (code) {
        case ctrl::Enter: inserting_ = false; return {Effect::Ended, 0, false};
        case ctrl::C: return {Effect::Break, 0, false};
        case ctrl::Backspace: return backspace();
        case ctrl::Tab: return tab();
        case ctrl::R: inserting_ = !inserting_; return {Effect::ModeSwitched, 0, false};
        case ctrl::E: inserting_ = false; return deleteToEnd();
        case ctrl::Esc:
        case ctrl::U: inserting_ = false; return empty();
        case ctrl::K: inserting_ = false; return moveTo(0);
        case ctrl::N: inserting_ = false; return moveTo(line_.size());
        case ctrl::B: inserting_ = false; return previousWord();
        case ctrl::F: inserting_ = false; return nextWord();
        case ctrl::G:
        case ctrl::L: return kBeep;
        default: return kBeep;
    }
}

Outcome LineEditor::extended(unsigned char scanCode) {
    namespace scan = platform::scan;
    switch (scanCode) {
        case scan::Ins: inserting_ = !inserting_; return {Effect::ModeSwitched, 0, false};
        case scan::Del: return deleteAt();
        case scan::CtrlEnd: inserting_ = false; return deleteToEnd();
        case scan::Left: inserting_ = false; return left();
        case scan::Right: inserting_ = false; return right();
        case scan::Home: inserting_ = false; return moveTo(0);
        case scan::End: inserting_ = false; return moveTo(line_.size());
        case scan::CtrlLeft: inserting_ = false; return previousWord();
        case scan::CtrlRight: inserting_ = false; return nextWord();
        case scan::Up:
        case scan::Down:
        case scan::CtrlHome: return kBeep;
        default: return isAltLetter(scanCode) ? kBeep : kNothing;
    }
}

bool LineEditor::put(unsigned char code) {
    const char c = static_cast<char>(code);
    if (inserting_ || position_ == line_.size()) {
        if (line_.size() >= kMaxLength) return false;
        line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(position_), c);
    } else {
        line_[position_] = c;
    }
    ++position_;
    return true;
}

// The blanks are typed like any other character, so the mode and the length
// limit apply to them; a Tab cut short by the limit keeps what fitted.
Outcome LineEditor::tab() {
    const std::size_t from = position_;
    const std::size_t stop = (position_ / kTabStop + 1) * kTabStop;
    while (position_ < stop)
        if (!put(' ')) return position_ == from ? kBeep : Outcome{Effect::Changed, from, true};
    return changedFrom(from);
}

Outcome LineEditor::backspace() {
    if (position_ > 0) {
        line_.erase(--position_, 1);
        return changedFrom(position_);
    }
    // At the start of the line it takes the character under the cursor.
    if (!line_.empty()) {
        line_.erase(0, 1);
        return changedFrom(0);
    }
    return kNothing;
}

Outcome LineEditor::deleteAt() {
    if (position_ >= line_.size()) return kNothing;
    line_.erase(position_, 1);
    return changedFrom(position_);
}

Outcome LineEditor::deleteToEnd() {
    if (position_ >= line_.size()) return kNothing;
    line_.resize(position_);
    return changedFrom(position_);
}

Outcome LineEditor::empty() {
    if (line_.empty()) return kNothing;
    line_.clear();
    position_ = 0;
    return changedFrom(0);
}

Outcome LineEditor::left() { return position_ > 0 ? moveTo(position_ - 1) : kNothing; }

Outcome LineEditor::right() {
    if (position_ < line_.size()) return moveTo(position_ + 1);
    // At the end it lengthens the line by a blank.
    return character(' ');
}

Outcome LineEditor::moveTo(std::size_t position) {
    if (position == position_) return kNothing;
    position_ = position;
    return {Effect::Moved, 0, false};
}

Outcome LineEditor::previousWord() {
    std::size_t p = position_;
    while (p > 0 && !isWordCharacter(static_cast<unsigned char>(line_[p - 1]))) --p;
    while (p > 0 && isWordCharacter(static_cast<unsigned char>(line_[p - 1]))) --p;
    return moveTo(p);
}

Outcome LineEditor::nextWord() {
    std::size_t p = position_;
    while (p < line_.size() && isWordCharacter(static_cast<unsigned char>(line_[p]))) ++p;
    while (p < line_.size() && !isWordCharacter(static_cast<unsigned char>(line_[p]))) ++p;
    return moveTo(p);
}

// -------------------------------------------------------------------- item

std::optional<std::string> takeItem(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    std::string item;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        item = line.substr(i + 1, close - i - 1);
        i = close + 1;
    } else {
        const std::size_t comma = line.find(',', i);
        item = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
        const std::size_t last = item.find_last_not_of(' ');
        item.resize(last == std::string::npos ? 0 : last + 1);
        if (comma != std::string_view::npos) return std::nullopt;
        i = line.size();
    }
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size()) return std::nullopt;
    return item;
}

// ----------------------------------------------------------------- display

namespace {

// Shows the line being typed from the cell where typing started, as the
// printing rules would have put it there: a line that reaches column 80
// goes on at column 1 of the next row, and one that runs past row 24
// scrolls the screen, which moves its start up with it.
class LineView {
public:
    explicit LineView(Console& con) : con_(con), startRow_(con.row()), startColumn_(con.column()) {}

    void show(const LineEditor& editor, const Outcome& outcome) {
        if (outcome.effect == Effect::Changed) redrawFrom(editor.line(), outcome.from);
        if (outcome.beep) con_.beep();
        placeCursor(editor);
    }

    // The typing position, as the cursor the console goes on from: right
    // after a character written in column 80 it stays there with the wrap
    // pending, so that the new line after Enter moves down one row only.
    void placeCursor(const LineEditor& editor) {
        const std::string& line = editor.line();
        const std::size_t p = editor.position();
        if (p > 0 && p == line.size() && offset(p) % kColumns == 0) {
            // Writing the last character again leaves the console exactly as
            // typing it did.
            locateCell(p - 1);
            con_.write(console::character(static_cast<unsigned char>(line[p - 1])));
            return;
        }
        locateCell(p);
    }

private:
    std::size_t offset(std::size_t i) const { return static_cast<std::size_t>(startColumn_ - 1) + i; }
    int rowOf(std::size_t i) const { return startRow_ + static_cast<int>(offset(i) / kColumns); }
    int columnOf(std::size_t i) const { return static_cast<int>(offset(i) % kColumns) + 1; }
    void locateCell(std::size_t i) { con_.locate(rowOf(i), columnOf(i)); }

    void writeCell(std::size_t i, unsigned char code) {
        while (rowOf(i) > kRows - 1) {
            con_.locate(kRows - 1, 1);
            con_.newLine();
            --startRow_;
        }
        if (rowOf(i) < 1) return;  // scrolled off the top
        locateCell(i);
        con_.write(console::character(code));
    }

    void redrawFrom(const std::string& line, std::size_t from) {
        for (std::size_t i = from; i < line.size(); ++i) writeCell(i, static_cast<unsigned char>(line[i]));
        for (std::size_t i = line.size(); i < shown_; ++i) writeCell(i, ' ');
        shown_ = line.size();
    }

    Console& con_;
    int startRow_;
    int startColumn_;
    std::size_t shown_ = 0;  // cells of the line in use on the screen
};

[[noreturn]] void breakOff(Console& con) {
    con.discardTypeahead();
    // One character at a time, so that the text goes on from the typing
    // position rather than jumping to the next row as a whole.
    for (char c : std::string_view("*Break*")) con.write(std::string(1, c));
    endPrompt(con);
}

// Reads one line and makes the new line after Enter.
std::string editLine(Console& con) {
    LineEditor editor;
    LineView view(con);
    for (;;) {
        const Outcome outcome = editor.apply(con.waitForKeyPress(true));
        if (outcome.effect == Effect::Break) breakOff(con);
        view.show(editor, outcome);
        if (outcome.effect == Effect::Ended) {
            con.newLine();
            return editor.line();
        }
    }
}

}  // namespace

std::string lineInput(Console& con) {
    for (;;) {
        const std::string line = editLine(con);
        if (std::optional<std::string> item = takeItem(line)) return *item;
        con.newLine();
        con.print("Redo from start");
    }
}

}  // namespace erkp::console
