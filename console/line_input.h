// Line input: the one way the user types text.  A small line editor reads a
// line, and one item is taken from it; a line with a comma outside quotes is
// refused with "Redo from start" and typed again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/key.h"

namespace erkp::console {

// The editing rules alone, without a screen: one key at a time changes the
// line, the typing position or the mode, and says what the screen must do.
class LineEditor {
public:
    static constexpr std::size_t kMaxLength = 255;

    enum class Effect : std::uint8_t {
        Changed,       // the line changed from position `from` on
        Moved,         // only the typing position changed
        ModeSwitched,  // overwrite became insert or back
        Beeped,        // refused, nothing changed
        Ignored,       // nothing at all
        Ended,         // Enter
        Break,         // Ctrl+C or Ctrl+Break: the program ends
    };

    struct Outcome {
        Effect effect = Effect::Ignored;
        // For Changed: the first position whose character differs or moved.
        std::size_t from = 0;
        // A beep is due; also for a Tab that the length limit cut short.
        bool beep = false;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    Outcome apply(platform::Key key);

    const std::string& line() const { return line_; }
    // 0 is before the first character; line().size() is after the last.
    std::size_t position() const { return position_; }
    bool inserting() const { return inserting_; }

private:
    Outcome character(unsigned char code);
    Outcome control(unsigned char code);
    Outcome extended(unsigned char scanCode);
    // Writes one character at the typing position; false when the line is full.
    bool put(unsigned char code);

    Outcome tab();
    Outcome backspace();
    Outcome deleteAt();
    Outcome deleteToEnd();
    Outcome empty();
    Outcome left();
    Outcome right();
    Outcome moveTo(std::size_t position);
    Outcome previousWord();
    Outcome nextWord();

    std::string line_;
    std::size_t position_ = 0;
    bool inserting_ = false;
};

// The item a typed line holds, or nothing when the line is refused.  Blanks,
// tabs and line feeds at the start are skipped.  A quoted item runs to the
// next quote or to the end, as typed; an unquoted one runs to the end, its
// trailing blanks removed.  Only blanks may follow the item.
std::optional<std::string> takeItem(std::string_view line);

// Reads a line at the cursor in the current colours and returns its item.
// Ctrl+C or Ctrl+Break ends the program (ProgramEnd, exit status 0).
std::string lineInput(Console& console);

}  // namespace erkp::console
