/*
 * Starts a program in a prepared temporary folder and checks what its output draws on an emulated
 * screen. The process hands its output to the screen, and the waiting checks ask process.until to
 * test that screen until their condition holds or the wait fails. A failed wait records a test
 * failure with what was shown instead and returns false, so a caller can stop there with
 * ASSERT_TRUE.
 */
#include "tests/emulator/terminal_run.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace erkp::testing {

namespace {

PtyProcess::Options optionsIn(const TempDir& folder, std::vector<std::string> settings, int rows,
                              std::vector<std::string> command) {
    PtyProcess::Options options;
    if (!command.empty()) {
        // With an empty command, the program and arguments that Options starts with are kept.
        options.program = command.front();
        options.arguments.assign(command.begin() + 1, command.end());
    }
    options.folder = folder.path();
    options.rows = rows;
    options.environment = PtyProcess::baseEnvironment();
    options.environment.push_back("ERKP_PRINTER=" + (folder / TerminalRun::kPrintout).string());
    options.environment.push_back("ERKP_ROOT=" + (folder / "root").string());
    // A setting of a variable already there replaces it.
    for (std::string& setting : settings) {
        // The '=' stays in the name, so TERM=xterm replaces TERM= but leaves a variable such as
        // TERMINFO= alone. Settings are applied last and can therefore replace ERKP_PRINTER and
        // ERKP_ROOT as well.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(options.environment, [&](const std::string& e) { return e.starts_with(name); });
        options.environment.push_back(std::move(setting));
    }
    return options;
}

// Counts code points by skipping continuation bytes (10xxxxxx): "Zoë" is 4 bytes but gives 3, the
// number of cells it fills.
std::size_t glyphCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The folder has to exist before the program starts in it.
const TempDir& prepared(const TempDir& folder, std::optional<std::string_view> config) {
    std::filesystem::create_directory(folder / "root");
    if (config) folder.write("ERKP.CFG", *config);
    return folder;
}

}  // namespace

// Members are built in declaration order: folder, screen, process. The call to prepared sits
// inside the process's initialiser so that the root directory and ERKP.CFG are there before
// process is built. The output handler captures this, so the object must stay at its address.
TerminalRun::TerminalRun(std::optional<std::string_view> config, std::vector<std::string> settings, int rows,
                         std::vector<std::string> command)
    : screen(rows), process(optionsIn(prepared(folder, config), std::move(settings), rows, std::move(command))) {
    process.onOutput([this](std::string_view bytes) { screen.feed(bytes); });
}

bool TerminalRun::holds(const Shown& shown) const {
    const int n = static_cast<int>(glyphCount(shown.text));
    // A text that would run past the right edge cannot match, because the screen returns fewer
    // glyphs.
    if (screen.text(shown.row, shown.column, n) != shown.text) return false;
    if (!shown.shade) return true;
    for (int c = shown.column; c < shown.column + n; ++c) {
        const ScreenEmulator::Cell cell = screen.cell(shown.row, c);
        if (cell.fg != shown.shade->fg || cell.bg != shown.shade->bg || cell.blink != shown.shade->blink || cell.extra)
            return false;
    }
    return true;
}

std::string TerminalRun::whyNot(const Shown& shown) const {
    const int n = static_cast<int>(glyphCount(shown.text));
    std::string why = "row " + std::to_string(shown.row) + ", column " + std::to_string(shown.column) + ": wanted \"" +
                      shown.text + "\"";
    if (shown.shade) why += " in " + std::to_string(shown.shade->fg) + " on " + std::to_string(shown.shade->bg);
    why += ", shows \"" + screen.text(shown.row, shown.column, n) + "\" starting in " +
           ScreenEmulator::describe(screen.cell(shown.row, shown.column));
    return why;
}

bool TerminalRun::see(std::initializer_list<Shown> shown) {
    // All the texts must hold in the same check; one that appeared earlier and was overwritten
    // does not count.
    const bool seen = process.until([&] {
        for (const Shown& s : shown)
            if (!holds(s)) return false;
        return true;
    });
    if (seen) return true;
    std::string report;
    for (const Shown& s : shown)
        if (!holds(s)) report += "\n  " + whyNot(s);
    ADD_FAILURE() << "the screen never showed:" << report << "\n" << screen.dump();
    return false;
}

bool TerminalRun::cursorAt(int row, int column) {
    if (process.until([&] {
            const platform::TextCursor c = screen.cursor();
            return c.visible && c.row == row && c.column == column;
        }))
        return true;
    const platform::TextCursor c = screen.cursor();
    ADD_FAILURE() << "the cursor never showed at " << row << "," << column << "; it is "
                  << (c.visible ? "shown" : "hidden") << " at " << c.row << "," << c.column;
    return false;
}

std::string times(int n, std::string_view glyph) {
    std::string out;
    for (int i = 0; i < n; ++i) out += glyph;
    return out;
}

bool TerminalRun::seeMenu() {
    // The box's top row is 5 + 26 + 1 = 32 cells, columns 24 to 55, which puts its right shadow in
    // column 56. The shadow below starts one column further right and covers 25 to 56. The
    // prompt's 15 cells from column 33 follow the same rule, with shadow at column 48 and under 34
    // to 48.
    const Shade box{15, 1}, shadow{0, 7};
    return see({{3, 24, "╔═══╤" + times(26, "═") + "╗", box},
                {3, 56, "▄", shadow},
                {4, 26, "1", Shade{12, 1}},
                {4, 30, "Create a \"To-Do\" List", Shade{14, 1}},
                {12, 30, "Exit Errandkeeper Today", Shade{14, 1}},
                {16, 24, "╚" + times(30, "═") + "╝", box},
                {17, 25, times(32, "▀"), shadow},
                {18, 33, " Enter option: ", box},
                {18, 48, "▄", shadow},
                {19, 34, times(15, "▀"), shadow}});
}

// Satisfied the first time the cursor is found hidden; it does not check that it stays so.
bool TerminalRun::cursorHidden() {
    if (process.until([&] { return !screen.cursor().visible; })) return true;
    ADD_FAILURE() << "the cursor stayed visible";
    return false;
}

}  // namespace erkp::testing
