// Runs the whole program on the fake machine: scripted keys, a fixed clock,
// a capturing printer and a temporary current directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "testing/fake_machine.h"

namespace erkp::testing {

// What the run came to.
struct Outcome {
    bool ended = false;  // false: the program was still waiting for a key
    int status = -1;
    // The line for standard error after the hand-back, "" for none.
    std::string note;
    // The lines noted for standard error before it (erkp: printing to ...),
    // ended or not.
    std::vector<std::string> notes;
};

class ProgramRun : public FakeMachine {
public:
    static constexpr std::string_view kConfig = "Jane Doe\r\nDoe Plumbing\r\n";
    // The folder starts with this ERKP.CFG, or none.
    explicit ProgramRun(std::optional<std::string_view> config = kConfig);

    // A key for each of the three opening screens.
    ProgramRun& pastOpeningScreens() { return type("   "); }

    // Scripted keys.
    ProgramRun& type(std::string_view text) {
        terminal.type(text);
        return *this;
    }
    ProgramRun& press(platform::Key key) {
        terminal.press(key);
        return *this;
    }
    ProgramRun& failRead(int failureNumber) {
        terminal.failRead(failureNumber);
        return *this;
    }

    // Runs the program until it ends or waits for a key the script lacks.
    Outcome run();
    // The same, printing to a printer of the test's choice.
    Outcome runWith(platform::Printer& printer);

    // What the screen shows now.
    std::string row(int r) const { return rowText(terminal.screen(), r); }
    std::string text(int r, int c, int n) const { return cellsText(terminal.screen(), r, c, n); }
    std::uint8_t attr(int r, int c) const { return attrAt(terminal.screen(), r, c); }
    std::string dump() const { return testing::dump(terminal.screen()); }
};

// The attribute byte of F on B.
constexpr std::uint8_t attr(int fg, int bg) { return console::attribute({fg, bg}); }

// Code page 437 bytes from UTF-8, so that expected screens read as they look.
std::string cp(std::string_view utf8);

}  // namespace erkp::testing
