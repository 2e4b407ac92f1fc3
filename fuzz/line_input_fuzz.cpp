// Line input on arbitrary key sequences, typed from anywhere on the screen:
// each line ends in an item of at most 255 characters with no control code
// in it, or in the program's end after Ctrl+C; the cursor never leaves the
// screen.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "platform/failure.h"
#include "console/line_input.h"
#include "testing/fake_machine.h"

namespace {

using erkp::platform::Key;

// Byte 0 introduces a key without a character: the next byte picks its
// kind, the one after that its scan code.  Every other byte is that
// character's key.
void script(erkp::testing::FakeTerminal& terminal, const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            terminal.press(Key::character(bytes[i]));
            continue;
        }
        const std::uint8_t kind = i + 1 < size ? bytes[++i] : 0;
        const std::uint8_t code = i + 1 < size ? bytes[++i] : 0;
        switch (kind % 4) {
            case 0: terminal.press(Key::extended(code)); break;
            case 1: terminal.press(Key::silent(code)); break;
            case 2: terminal.press(Key::ctrlBreak()); break;
            default: terminal.press(Key::unmappable()); break;
        }
    }
}

bool onScreen(int row, int column) {
    return row >= 1 && row <= erkp::platform::kRows && column >= 1 && column <= erkp::platform::kColumns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2) return 0;
    erkp::testing::FakeMachine machine;
    erkp::testing::FakeTerminal& terminal = machine.terminal;
    erkp::console::Console console(terminal, machine.clock);
    console.setColour({15, 2});
    console.clear();
    console.locate(1 + bytes[0] % erkp::platform::kRows, 1 + bytes[1] % erkp::platform::kColumns);
    script(terminal, bytes + 2, size - 2);
    try {
        for (;;) {
            const std::string item = erkp::console::lineInput(console);
            if (item.size() > erkp::console::LineEditor::kMaxLength) std::abort();
            for (char c : item)
                if (static_cast<unsigned char>(c) < 32) std::abort();
            if (!onScreen(console.row(), console.column())) std::abort();
        }
    } catch (const erkp::testing::ScriptExhausted&) {
    } catch (const erkp::ProgramEnd& end) {
        if (end.status() != 0) std::abort();
    }
    if (!onScreen(console.row(), console.column())) std::abort();
    const erkp::platform::TextCursor& cursor = terminal.cursor();
    if (!onScreen(cursor.row, cursor.column)) std::abort();
    return 0;
}
