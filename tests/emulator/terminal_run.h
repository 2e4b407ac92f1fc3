// The built program in an 80x25 pseudo-terminal, its screen read through a
// terminal emulator: what a user at a terminal window sees, checked text by
// text and colour by colour.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/emulator/screen_emulator.h"
#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"

namespace erkp::testing {

// n copies of a glyph, in UTF-8.
std::string times(int n, std::string_view glyph);

// A PC colour pair, F on B, as it should show.
struct Shade {
    int fg;
    int bg;
    bool blink = false;
};

// A text that should stand at a place on the screen, in UTF-8, with the
// colours of every one of its cells where they matter.
struct Shown {
    int row;
    int column;
    std::string text;
    std::optional<Shade> shade = std::nullopt;
};

class TerminalRun {
public:
    static constexpr std::string_view kConfig = "Jane Doe\r\nDoe Plumbing\r\n";
    static constexpr std::string_view kPrintout = "printout.prn";

    // In a folder with this ERKP.CFG (or none), the printer a file there and
    // the root of the drive an empty folder there; extra settings added; in
    // a terminal of 80 columns and this many rows.  The command runs the
    // program some other way (under wine), the program built alongside the
    // tests where it is empty.
    explicit TerminalRun(std::optional<std::string_view> config = kConfig,
                         std::vector<std::string> settings = {}, int rows = platform::kRows,
                         std::vector<std::string> command = {});

    void type(std::string_view keys) { process.type(keys); }

    // Waits until the screen shows all of these; reports the ones that it
    // never did, with the screen as it was.
    bool see(std::initializer_list<Shown> shown);
    // ... and the text cursor, shown at this place or hidden.
    bool cursorAt(int row, int column);
    bool cursorHidden();
    // ... the main menu, in its colours.
    bool seeMenu();

    TempDir folder{TempDir::Enter::No};
    ScreenEmulator screen;
    PtyProcess process;

private:
    bool holds(const Shown& shown) const;
    std::string whyNot(const Shown& shown) const;
};

}  // namespace erkp::testing
