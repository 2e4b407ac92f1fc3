// A terminal for tests: keys come from a script, and what the program shows
// is kept for inspection.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace erkp::testing {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

class FakeTerminal : public platform::Terminal {
public:
    // Each byte of the text as a character key (Enter is "\r").
    FakeTerminal& type(std::string_view text);
    FakeTerminal& press(platform::Key key);
    // Keys typed ahead: the next discardTypeahead() throws these away.
    FakeTerminal& typeAhead(platform::Key key);
    // The keyboard read at this point of the script fails with this failure
    // number, as a terminal that went away would.
    FakeTerminal& failRead(int failureNumber);

    void present(const platform::TextBuffer& cells, const platform::TextCursor& cursor) override;
    void setLowestWritten(int row) override { lowestWritten_ = row; }
    void plain(std::string_view cp437Text) override { plain_ += cp437Text; }
    void bell() override { ++bells_; }
    std::optional<platform::Key> pollKey() override;
    platform::Key waitKey() override;
    void discardTypeahead() override;

    // What the terminal shows now.
    const platform::TextBuffer& screen() const { return screen_; }
    const platform::TextCursor& cursor() const { return cursor_; }
    bool taken() const { return presents_ > 0; }
    int presents() const { return presents_; }
    // The lowest row written since the last clear, as last told.
    int lowestWritten() const { return lowestWritten_; }
    int bells() const { return bells_; }
    const std::string& plainOutput() const { return plain_; }
    std::size_t keysLeft() const { return keys_.size(); }

    // Called with every frame the program presents, for tests that follow
    // the screen as it changes rather than only at the key waits.
    std::function<void(const platform::TextBuffer&, const platform::TextCursor&)> onPresent;

    // The screen as it stood each time the program began to wait for a key.
    const std::vector<platform::TextBuffer>& waits() const { return waits_; }
    // Bells sounded before each of those waits began.
    const std::vector<int>& bellsAtWaits() const { return bellsAtWaits_; }

private:
    struct Scripted {
        platform::Key key;
        bool typedAhead;
        int failure = 0;
    };
    platform::Key take();
    std::deque<Scripted> keys_;
    platform::TextBuffer screen_{};
    platform::TextCursor cursor_{};
    int presents_ = 0;
    int lowestWritten_ = 0;
    int bells_ = 0;
    std::string plain_;
    std::vector<platform::TextBuffer> waits_;
    std::vector<int> bellsAtWaits_;
};

// Screen inspection, rows and columns from 1.
std::string rowText(const platform::TextBuffer& screen, int row);  // the 80 codes of a row
std::string cellsText(const platform::TextBuffer& screen, int row, int column, int count);
std::uint8_t attrAt(const platform::TextBuffer& screen, int row, int column);
// The whole screen in UTF-8, one line a row, for failure messages.
std::string dump(const platform::TextBuffer& screen);

}  // namespace erkp::testing
