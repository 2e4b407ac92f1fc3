// The terminal's bytes read back by a terminal emulator: every frame the
// program presents, on every one of its screens, and a long run of random
// screens must show exactly the model's cells, glyph and colour, and its
// text cursor, in 16 colours and in 24-bit colour, with erasing (libvterm
// erases in the current colours, as xterm does) and without (as under GNU
// screen), each as the program chooses for a terminal's names; and no
// sequence may have more than ten parameters.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "platform/terminal/ansi_renderer.h"
#include "tests/emulator/screen_emulator.h"
#include "testing/harness.h"

namespace erkp::platform {
void PrintTo(ColourDepth depth, std::ostream* os) { *os << (depth == ColourDepth::Sixteen ? "16 colours" : "24-bit colour"); }
}  // namespace erkp::platform

namespace erkp::testing {
namespace {

using platform::AnsiRenderer;
using platform::ColourDepth;
using platform::Erasing;
using platform::Key;
using platform::TextBuffer;
using platform::TextCursor;
using platform::cellIndex;

// Renders frames as the terminal does and checks each against the emulator.
// A terminal the renderer may be told it draws on, as the program chooses
// for the names its environment gives it.
struct Kind {
    const char* name;
    ColourDepth depth;
    Erasing erasing;
};

Kind kindFor(const char* name, const char* term, const char* colorterm, const char* sty = nullptr) {
    return {name, platform::colourDepthFor(colorterm, sty), platform::erasingFor(term, sty)};
}

void PrintTo(const Kind& kind, std::ostream* os) {
    platform::PrintTo(kind.depth, os);
    *os << (kind.erasing == Erasing::InColour ? ", erasing" : ", not erasing");
}

// Some terminals (mlterm) drop a colour sequence of more than ten parameters whole.
bool anySequenceTooLong(std::string_view bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2, separators = 0;
        for (; end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F; ++end) separators += bytes[end] == ';';
        if (separators >= 10) return true;
    }
    return false;
}

class Oracle {
public:
    explicit Oracle(Kind kind, int rows = platform::kRows, int columns = platform::kColumns)
        : renderer_(kind.depth, kind.erasing), emulator_(rows, columns) {
        renderer_.setTerminalSize(columns, rows);
        // The terminal in raw mode: a line feed only moves down.  Left out
        // where nothing is erased, so that the moves without it are checked too.
        renderer_.setPlainLineFeed(kind.erasing == Erasing::InColour);
    }

    ::testing::AssertionResult show(const TextBuffer& cells, const TextCursor& cursor) {
        bytes_.clear();
        renderer_.render(cells, cursor, bytes_);
        emulator_.feed(bytes_);
        ++frames_;
        if (anySequenceTooLong(bytes_))
            return ::testing::AssertionFailure() << "a sequence of more than ten parameters: "
                                                 << ::testing::PrintToString(bytes_);
        return matches(cells, cursor);
    }
    void invalidate() { renderer_.invalidate(); }
    int frames() const { return frames_; }
    // The bytes of the last frame.
    const std::string& bytes() const { return bytes_; }
    const ScreenEmulator& emulator() const { return emulator_; }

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

std::string kindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

class RendererOracle : public ::testing::TestWithParam<Kind> {};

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

// ------------------------------------------------------------ erasing

// The oracle is worth as much as its model: libvterm must erase in the
// current colours, as the terminals the renderer erases on do.
TEST(ScreenEmulator, ErasesInTheCurrentColours) {
    ScreenEmulator emulator;
    emulator.feed("\x1b[0;37;44m\x1b[2J\x1b[3;1H\x1b[41mx\x1b[K\x1b[5;10H\x1b[42m\x1b[4X");
    EXPECT_EQ(emulator.cell(10, 10), (ScreenEmulator::Cell{U' ', 7, 1, false, false})) << "the display";
    EXPECT_EQ(emulator.cell(3, 80), (ScreenEmulator::Cell{U' ', 7, 4, false, false})) << "the rest of a row";
    EXPECT_EQ(emulator.cell(5, 13), (ScreenEmulator::Cell{U' ', 7, 2, false, false})) << "n cells";
    EXPECT_EQ(emulator.cell(5, 14).bg, 1);
    emulator.feed("\x1b[20;40H\x1b[46m\x1b[J");
    EXPECT_EQ(emulator.cell(20, 39).bg, 1);
    EXPECT_EQ(emulator.cell(20, 40), (ScreenEmulator::Cell{U' ', 7, 3, false, false})) << "the rest of the display";
    EXPECT_EQ(emulator.cell(25, 1), (ScreenEmulator::Cell{U' ', 7, 3, false, false}));
}

// Erases in the frame's bytes: ECH (Esc [ n X), EL (Esc [ K) and ED (Esc [ J, Esc [ 2 J).
bool erases(std::string_view bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
        if (end < bytes.size() && (bytes[end] == 'X' || bytes[end] == 'K' || bytes[end] == 'J')) return true;
    }
    return false;
}

void fill(TextBuffer& cells, int row, int column, int n, platform::Cell cell) {
    for (int c = column; c < column + n; ++c) cells[cellIndex(row, c)] = cell;
}

void text(TextBuffer& cells, int row, int column, std::string_view t, std::uint8_t colours) {
    for (char ch : t) cells[cellIndex(row, column++)] = {static_cast<std::uint8_t>(ch), colours};
}

// Screens made to meet every way of drawing a row: blanks in bright and
// blinking colours beside each other, tails of blanks up to the last
// column, whole screens turned to one colour, blanks of code 0, gaps of one
// cell, and a terminal whose content is lost.
TEST_P(RendererOracle, ErasedCellsBesideBlinkingAndBrightOnes) {
    Oracle oracle(GetParam());
    TextBuffer cells{};
    const TextCursor hidden{};
    bool erased = false;
    // A repaint of all cells starts with a clear in the default colours.
    bool repaint = true;
    auto show = [&](const char* what) {
        ASSERT_TRUE(oracle.show(cells, hidden)) << what;
        erased = erased || erases(oracle.bytes());
        if (GetParam().erasing == Erasing::Unknown && !repaint) {
            EXPECT_FALSE(erases(oracle.bytes())) << what << ": nothing is erased on such a terminal";
        }
        repaint = false;
    };

    cells.fill({' ', attr(0, 7)});
    show("a screen cleared in 0 on 7");

    text(cells, 3, 5, " Enter option: ", attr(15, 1));
    fill(cells, 3, 20, 30, {' ', attr(15, 1)});
    text(cells, 3, 50, "BLINK", attr(14 + 16, 1));
    fill(cells, 3, 55, 20, {' ', attr(14 + 16, 1)});
    fill(cells, 3, 75, 6, {' ', attr(15, 1)});
    show("a label, a bright bar, blinking text and blinking blanks, a bar to the last column");

    fill(cells, 3, 1, 80, {' ', attr(15, 1)});
    show("the row turned into one bar");

    fill(cells, 3, 30, 51, {' ', attr(12, 4)});
    text(cells, 3, 60, "x", attr(12 + 16, 4));
    cells[cellIndex(3, 61)] = {0, attr(12, 4)};
    show("a tail of blanks in bright red on red with a blinking cell in it and a blank of code 0");

    cells.fill({' ', attr(11, 3)});
    text(cells, 12, 30, "one background", attr(0, 3));
    cells[cellIndex(25, 80)] = {'Z', attr(11, 3)};
    show("the whole screen in another background, with a cell at the bottom right");

    cells.fill({' ', attr(7 + 16, 0)});
    show("the whole screen blinking blanks");

    cells.fill({' ', attr(0, 7)});
    for (int c = 1; c <= 80; c += 2) cells[cellIndex(10, c)] = {'#', attr(0, 7)};
    show("every other cell of a row");
    for (int c = 1; c <= 80; c += 2) cells[cellIndex(10, c)] = {'*', attr(0, 7)};
    show("the same cells again: the ones between are written, not moved over");

    oracle.invalidate();
    repaint = true;
    show("after the terminal's content is lost");

    if (GetParam().erasing == Erasing::InColour) {
        EXPECT_TRUE(erased) << "the erasing paths ran";
    }
}

// On a terminal larger than 80x25 nothing outside the screen is painted:
// erasing to the end of a row or of the display would.
TEST_P(RendererOracle, NothingOutsideTheScreenOnALargerTerminal) {
    Oracle oracle(GetParam(), 30, 100);
    TextBuffer cells{};
    for (std::uint8_t colours : {attr(0, 7), attr(15, 1), attr(0, 7)}) {
        cells.fill({' ', colours});
        text(cells, 5, 10, "label", attr(14, 4));
        ASSERT_TRUE(oracle.show(cells, {}));
        for (int row = 1; row <= 30; ++row)
            for (int column = row <= 25 ? 81 : 1; column <= 100; ++column)
                ASSERT_EQ(oracle.emulator().cell(row, column).bg, -1) << row << "," << column;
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

// xterm in both depths, a terminal not known to erase in the current
// colours (GNU screen, foot) in both, alacritty and st, and xterm's names
// passed on into a window of GNU screen.
INSTANTIATE_TEST_SUITE_P(
    Terminals, RendererOracle,
    ::testing::Values(kindFor("SixteenColoursErasing", "xterm-256color", nullptr),
                      kindFor("TrueColourErasing", "xterm-256color", "truecolor"),
                      kindFor("SixteenColoursWritingEveryCell", "screen-256color", nullptr),
                      kindFor("TrueColourWritingEveryCell", "foot", "truecolor"),
                      kindFor("Alacritty", "alacritty", "truecolor"), kindFor("St", "st-256color", nullptr),
                      kindFor("InsideGnuScreen", "xterm-256color", "truecolor", "4242.pts-3.host")),
    kindName);

}  // namespace
}  // namespace erkp::testing
