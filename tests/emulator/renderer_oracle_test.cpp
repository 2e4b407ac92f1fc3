// The terminal's bytes read back by a terminal emulator: every frame the
// program presents, on every one of its screens, and a long run of random
// screens must show exactly the model's cells, glyph and colour, and its
// text cursor, in 16 colours and in 24-bit colour.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "platform/ansi_renderer.h"
#include "tests/emulator/screen_emulator.h"
#include "testing/harness.h"

namespace erkp::platform {
void PrintTo(ColourDepth depth, std::ostream* os) { *os << (depth == ColourDepth::Sixteen ? "16 colours" : "24-bit colour"); }
}  // namespace erkp::platform

namespace erkp::testing {
namespace {

using platform::AnsiRenderer;
using platform::ColourDepth;
using platform::Key;
using platform::TextBuffer;
using platform::TextCursor;
using platform::cellIndex;

// Renders frames as the terminal does and checks each against the emulator.
class Oracle {
public:
    explicit Oracle(ColourDepth depth) : renderer_(depth) {}

    ::testing::AssertionResult show(const TextBuffer& cells, const TextCursor& cursor) {
        bytes_.clear();
        renderer_.render(cells, cursor, bytes_);
        emulator_.feed(bytes_);
        ++frames_;
        return matches(cells, cursor);
    }
    void invalidate() { renderer_.invalidate(); }
    int frames() const { return frames_; }

private:
    ::testing::AssertionResult matches(const TextBuffer& cells, const TextCursor& cursor) const {
        std::string differences;
        int wrong = 0;
        for (int r = 1; r <= platform::kRows; ++r) {
            for (int c = 1; c <= platform::kColumns; ++c) {
                const ScreenEmulator::Cell want = ScreenEmulator::expected(cells[cellIndex(r, c)]);
                const ScreenEmulator::Cell shown = emulator_.cell(r, c);
                if (shown == want) continue;
                if (++wrong <= 5)
                    differences += "\n  row " + std::to_string(r) + ", column " + std::to_string(c) + ": shows " +
                                   ScreenEmulator::describe(shown) + ", model " + ScreenEmulator::describe(want);
            }
        }
        const TextCursor shownCursor = emulator_.cursor();
        const bool cursorRight = shownCursor.visible == cursor.visible &&
                                 (!cursor.visible || (shownCursor.row == cursor.row && shownCursor.column == cursor.column));
        if (!cursorRight)
            differences += "\n  cursor " + std::string(shownCursor.visible ? "shown" : "hidden") + " at " +
                           std::to_string(shownCursor.row) + "," + std::to_string(shownCursor.column) + ", model " +
                           (cursor.visible ? "shown" : "hidden") + " at " + std::to_string(cursor.row) + "," +
                           std::to_string(cursor.column);
        if (wrong == 0 && cursorRight) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wrong << " cells differ:" << differences << "\n" << emulator_.dump();
    }

    AnsiRenderer renderer_;
    ScreenEmulator emulator_;
    std::string bytes_;
    int frames_ = 0;
};

std::string depthName(const ::testing::TestParamInfo<ColourDepth>& info) {
    return info.param == ColourDepth::Sixteen ? "SixteenColours" : "TrueColour";
}

class RendererOracle : public ::testing::TestWithParam<ColourDepth> {};

// ------------------------------------------------------------ the program

const std::string kDate = "12/24/93\r";
const std::string kFiveEntries = "\"One\",\"1\"\r\n\"Two\",\"2\"\r\n\"Three\",\"3\"\r\n\"Four\",\"4\"\r\n\"Five\",\"5\"\r\n";
const std::string kTwoEntries = "\"Buy milk\",\"At the corner shop\"\r\n\"Call Bob\",\"\"\r\n";

bool waitedOn(const ProgramRun& program, int row, int column, std::string_view text) {
    for (const TextBuffer& screen : program.terminal.waits())
        if (cellsText(screen, row, column, static_cast<int>(text.size())) == text) return true;
    return false;
}

bool atMenu(const ProgramRun& program) { return program.text(18, 33, 15) == " Enter option: "; }

struct Script {
    const char* name;
    std::string_view config;
    std::function<void(ProgramRun&)> play;
    // Proof that the script reached the screens it is there for.
    std::function<bool(const ProgramRun&)> reached;
};

const Script kScripts[] = {
    {"opening screens, a refused key, an extended key and the quiet end", ProgramRun::kConfig,
     [](ProgramRun& p) { p.pastOpeningScreens().type("9").press(Key::extended(59)).type("5").type("  "); },
     [](const ProgramRun& p) {
         return waitedOn(p, 11, 9, " Thank you for using") && p.attr(1, 1) == attr(3, 0) && p.text(1, 1, 1) == " ";
     }},
    {"creating a list through every refusal", ProgramRun::kConfig,
     [](ProgramRun& p) {
         p.pastOpeningScreens().type("1").type("13/01/93\r").type("12,24\r").type(kDate);
         p.type(std::string(67, 'a') + "\r").type("Buy milk\r").type(std::string(67, 'b') + "\r");
         p.type("At the corner shop\r").type("x").type("y").type("Call Bob\r").type("\r").type("n");
     },
     [](const ProgramRun& p) { return atMenu(p) && p.dir.read("TD122493.DAT") == kTwoEntries; }},
    {"viewing five entries over two pages, then an empty list", ProgramRun::kConfig,
     [](ProgramRun& p) {
         p.dir.write("TD122493.DAT", kFiveEntries);
         p.dir.write("TD122593.DAT", "");
         p.pastOpeningScreens().type("2").type(kDate).type("  ").type("2").type("12/25/93\r").type(" ");
     },
     [](const ProgramRun& p) {
         return atMenu(p) && waitedOn(p, 20, 21, " More entries in file.") && waitedOn(p, 20, 5, " End of list.");
     }},
    {"adding entries, one of them too long", ProgramRun::kConfig,
     [](ProgramRun& p) {
         p.pastOpeningScreens().type("4").type(kDate).type("Pay rent\r").type("Before noon\r").type("y");
         p.type(std::string(70, 'c') + "\r").type("Water plants\r").type("\r").type("n");
     },
     [](const ProgramRun& p) {
         return atMenu(p) && p.dir.read("TD122493.DAT") == "\"Pay rent\",\"Before noon\"\r\n\"Water plants\",\"\"\r\n";
     }},
    {"printing, cut short once by the printer", ProgramRun::kConfig,
     [](ProgramRun& p) {
         p.dir.write("TD122493.DAT", kTwoEntries);
         p.printer.failAt(100);
         p.pastOpeningScreens().type("3").type(kDate).type(" ").type(" ").type(kDate).type(" ").type(" ");
     },
     [](const ProgramRun& p) {
         return atMenu(p) && waitedOn(p, 6, 22, " Printer Not Ready!") && waitedOn(p, 12, 21, " Printing completed");
     }},
    {"line editing across the row's end, and refused lines that scroll the screen", ProgramRun::kConfig,
     [](ProgramRun& p) {
         p.pastOpeningScreens().type("1");
         p.type(std::string(64, '1') + "\r");  // ends in column 80: refused date
         p.type(std::string(100, 'x'));
         p.press(Key::extended(71)).press(Key::extended(82)).type("abc").press(Key::extended(79));
         p.press(Key::extended(75)).press(Key::extended(83)).type("\b\t").type("\x1b");
         for (int i = 0; i < 8; ++i) p.type("12/24/93,\r");
         p.type(kDate).type("a\r").type("b\r").type("n");
     },
     [](const ProgramRun& p) { return atMenu(p) && waitedOn(p, 23, 1, "Redo from start"); }},
    {"owner texts too long for their fields", "Jane Doe of the Very Long Name Family, Esquire, Jr.\r\n"
                                              "Doe Plumbing, Heating, and Drains International Holdings Limited Co\r\n",
     [](ProgramRun& p) { p.pastOpeningScreens(); },
     [](const ProgramRun& p) { return atMenu(p) && p.terminal.waits().size() == 4; }},
    {"a fatal error report on the screen", ProgramRun::kConfig,
     [](ProgramRun& p) { p.pastOpeningScreens().type("2").type(kDate).type(" "); },
     [](const ProgramRun& p) { return p.row(10).find("Hit any key to return to system") == 0; }},
    {"Ctrl+C in line input", ProgramRun::kConfig,
     [](ProgramRun& p) { p.pastOpeningScreens().type("1").type("12/2\x03").type(" "); },
     [](const ProgramRun& p) { return p.text(6, 21, 7) == "*Break*"; }},
};

TEST_P(RendererOracle, EveryScreenOfTheProgram) {
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        ProgramRun program(script.config);
        Oracle oracle(GetParam());
        int failures = 0;
        program.terminal.onPresent = [&](const TextBuffer& cells, const TextCursor& cursor) {
            ::testing::AssertionResult shown = oracle.show(cells, cursor);
            // The first wrong frame tells the story; the rest repeat it.
            if (!shown && failures++ == 0) ADD_FAILURE() << "frame " << oracle.frames() << ": " << shown.message();
        };
        script.play(program);
        program.run();
        EXPECT_TRUE(script.reached(program)) << program.dump();
        EXPECT_EQ(failures, 0) << "wrong frames of " << oracle.frames();
    }
}

// ------------------------------------------------------------ random screens

// Reproducible on every machine: only the engine's raw numbers are used.
class Dice {
public:
    explicit Dice(unsigned seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<unsigned>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    platform::Cell cell() { return {static_cast<std::uint8_t>(below(256)), static_cast<std::uint8_t>(below(256))}; }

private:
    std::mt19937 engine_;
};

TEST_P(RendererOracle, RandomScreenChanges) {
    constexpr unsigned kSeed = 1993;
    Dice dice(kSeed);
    Oracle oracle(GetParam());
    TextBuffer cells{};
    TextCursor cursor{};
    for (int frame = 1; frame <= 600; ++frame) {
        const int changes = dice.between(1, 3);
        for (int n = 0; n < changes; ++n) {
            switch (dice.below(8)) {
                case 0:  // a few cells anywhere
                    for (int i = dice.between(1, 20); i > 0; --i)
                        cells[cellIndex(dice.between(1, 25), dice.between(1, 80))] = dice.cell();
                    break;
                case 1: {  // a box of one colour and glyph
                    const int top = dice.between(1, 25), left = dice.between(1, 80);
                    const int bottom = dice.between(top, 25), right = dice.between(left, 80);
                    const platform::Cell fill = dice.cell();
                    for (int r = top; r <= bottom; ++r)
                        for (int c = left; c <= right; ++c) cells[cellIndex(r, c)] = fill;
                    break;
                }
                case 2: {  // text running up to the last column
                    const int row = dice.between(1, 25);
                    const std::uint8_t colour = static_cast<std::uint8_t>(dice.below(256));
                    for (int c = dice.between(1, 80); c <= 80; ++c)
                        cells[cellIndex(row, c)] = {static_cast<std::uint8_t>(dice.below(256)), colour};
                    break;
                }
                case 3:  // the last column only, the bottom right cell among it
                    for (int r = 1; r <= 25; ++r)
                        if (dice.below(3) == 0) cells[cellIndex(r, 80)] = dice.cell();
                    break;
                case 4: {  // the scroll area moves up a row
                    for (int r = 1; r < 24; ++r)
                        for (int c = 1; c <= 80; ++c) cells[cellIndex(r, c)] = cells[cellIndex(r + 1, c)];
                    const platform::Cell blank{' ', static_cast<std::uint8_t>(dice.below(256))};
                    for (int c = 1; c <= 80; ++c) cells[cellIndex(24, c)] = blank;
                    break;
                }
                case 5:  // the text cursor
                    cursor = {dice.below(2) == 0, dice.between(1, 25), dice.between(1, 80)};
                    break;
                case 6:  // a clear
                    cells.fill({' ', static_cast<std::uint8_t>(dice.below(256))});
                    break;
                case 7:  // the terminal's content unknown: a resize, another program's output
                    if (dice.below(10) == 0) oracle.invalidate();
                    break;
            }
        }
        ASSERT_TRUE(oracle.show(cells, cursor)) << "seed " << kSeed << ", frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, RendererOracle, ::testing::Values(ColourDepth::Sixteen, ColourDepth::TrueColour),
                         depthName);

}  // namespace
}  // namespace erkp::testing
