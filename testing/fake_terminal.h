// A terminal for tests: keys come from a script, and what the program shows
// is kept for inspection.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace erkp::platform::fake {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

class FakeTerminal : public Terminal {
public:
    // Each byte of the text as a character key (Enter is "\r").
    FakeTerminal& type(std::string_view text);
    FakeTerminal& press(Key key);
    // Keys typed ahead: the next discardTypeahead() throws these away.
    FakeTerminal& typeAhead(Key key);
    // The keyboard read at this point of the script fails with this failure
    // number, as a terminal that went away would.
    FakeTerminal& failRead(int failureNumber);

    void present(const TextBuffer& cells, const TextCursor& cursor) override;
    void plain(std::string_view cp437Text) override { plain_ += cp437Text; }
    void bell() override { ++bells_; }
    std::optional<Key> pollKey() override;
    Key waitKey() override;
    void discardTypeahead() override;

    // What the terminal shows now.
    const TextBuffer& screen() const { return screen_; }
    const TextCursor& cursor() const { return cursor_; }
    bool taken() const { return presents_ > 0; }
    int presents() const { return presents_; }
    int bells() const { return bells_; }
    const std::string& plainOutput() const { return plain_; }
    std::size_t keysLeft() const { return keys_.size(); }

    // Called with every frame the program presents, for tests that follow
    // the screen as it changes rather than only at the key waits.
    std::function<void(const TextBuffer&, const TextCursor&)> onPresent;

    // The screen as it stood each time the program began to wait for a key.
    const std::vector<TextBuffer>& waits() const { return waits_; }
    // Bells sounded before each of those waits began.
    const std::vector<int>& bellsAtWaits() const { return bellsAtWaits_; }

private:
    struct Scripted {
        Key key;
        bool typedAhead;
        int failure = 0;
    };
    Key take();
    std::deque<Scripted> keys_;
    TextBuffer screen_{};
    TextCursor cursor_{};
    int presents_ = 0;
    int bells_ = 0;
    std::string plain_;
    std::vector<TextBuffer> waits_;
    std::vector<int> bellsAtWaits_;
};

// Screen inspection, rows and columns from 1.
std::string rowText(const TextBuffer& screen, int row);  // the 80 codes of a row
std::string cellsText(const TextBuffer& screen, int row, int column, int count);
std::uint8_t attrAt(const TextBuffer& screen, int row, int column);
// The whole screen in UTF-8, one line a row, for failure messages.
std::string dump(const TextBuffer& screen);

}  // namespace erkp::platform::fake
