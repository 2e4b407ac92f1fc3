/*
 * Plays a script of keys to the program and keeps what it shows. The script is one queue: the
 * typing methods add to its end, and pollKey and waitKey take from its front through take, which
 * also raises the scripted failures. present replaces the stored screen, and waitKey copies that
 * screen for later inspection.
 */
#include "testing/fake_terminal.h"

#include "platform/failure.h"
#include "platform/cp437.h"

namespace erkp::testing {

FakeTerminal& FakeTerminal::type(std::string_view text) {
    // The cast keeps codes above 127 from turning negative where char is signed.
    for (char c : text) press(platform::Key::character(static_cast<std::uint8_t>(c)));
    return *this;
}

FakeTerminal& FakeTerminal::press(platform::Key key) {
    keys_.push_back({key, false});
    return *this;
}

FakeTerminal& FakeTerminal::typeAhead(platform::Key key) {
    keys_.push_back({key, true});
    return *this;
}

FakeTerminal& FakeTerminal::failRead(int failureNumber) {
    keys_.push_back({platform::Key{}, false, failureNumber});
    return *this;
}

platform::Key FakeTerminal::take() {
    // Copied and removed before the failure is thrown, so the next read goes on with the key after
    // it.
    Scripted next = keys_.front();
    keys_.pop_front();
    if (next.failure != 0) throw Failure(next.failure);
    return next.key;
}

void FakeTerminal::present(const platform::TextBuffer& cells, const platform::TextCursor& cursor) {
    screen_ = cells;
    cursor_ = cursor;
    ++presents_;
    // Called last, so a callback that asks the terminal itself already sees the new frame.
    if (onPresent) onPresent(cells, cursor);
}

std::optional<platform::Key> FakeTerminal::pollKey() {
    // An empty script means "no key yet" here; only waitKey treats it as the end of the run.
    if (keys_.empty()) return std::nullopt;
    return take();
}

platform::Key FakeTerminal::waitKey() {
    // Recorded before the script is checked, so the wait that ends in ScriptExhausted is kept too.
    waits_.push_back(screen_);
    bellsAtWaits_.push_back(bells_);
    if (keys_.empty()) throw ScriptExhausted{};
    return take();
}

void FakeTerminal::discardTypeahead() {
    while (!keys_.empty() && keys_.front().typedAhead) keys_.pop_front();
}

std::string rowText(const platform::TextBuffer& screen, int row) {
    return cellsText(screen, row, 1, platform::kColumns);
}

std::string cellsText(const platform::TextBuffer& screen, int row, int column, int count) {
    std::string text;
    // Stops at the right edge: column 78 with count 10 gives the 3 characters of columns 78 to 80.
    for (int c = column; c < column + count && c <= platform::kColumns; ++c)
        text.push_back(static_cast<char>(screen[platform::cellIndex(row, c)].ch));
    return text;
}

std::uint8_t attrAt(const platform::TextBuffer& screen, int row, int column) {
    return screen[platform::cellIndex(row, column)].attr;
}

std::string dump(const platform::TextBuffer& screen) {
    std::string out;
    for (int r = 1; r <= platform::kRows; ++r) {
        out += platform::toUtf8(rowText(screen, r));
        out += '\n';
    }
    return out;
}

}  // namespace erkp::testing
