// Line input: the editor's keys, the item taken from a line, and what the
// screen shows while a line is typed.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/failure.h"
#include "console/line_input.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::LineEditor;
using platform::Key;
namespace scan = platform::scan;
using Effect = LineEditor::Effect;

// Checks line input in three layers. Keys go straight into a LineEditor, whose line, position,
// insert mode and reported outcome are compared; finished lines go to takeItem, which returns the
// one item or refuses the line; and console::lineInput joins both on a screen, reading keys queued
// on a fake terminal. The screen tests must queue their keys before the call, because lineInput
// returns only after an accepted line and otherwise leaves by an exception. Their background of
// dots shows which cells the input touched.
const Key kLeft = Key::extended(scan::Left), kRight = Key::extended(scan::Right);
const Key kHome = Key::extended(scan::Home), kEnd = Key::extended(scan::End);
const Key kIns = Key::extended(scan::Ins), kDel = Key::extended(scan::Del);
const Key kCtrlLeft = Key::extended(scan::CtrlLeft), kCtrlRight = Key::extended(scan::CtrlRight);
const Key kCtrlEnd = Key::extended(scan::CtrlEnd);
// These arrive as character codes, not extended keys, so Backspace equals ctrl('H'): 72 - 64 = 8.
const Key kBackspace = Key::character(8), kTab = Key::character(9), kEnter = Key::character(13);
const Key kEsc = Key::character(27);

// '@' is 64, so ctrl('C') is 67 - 64 = 3. The letter must be a capital: 'c' would give 35, the
// code of a printable character.
constexpr Key ctrl(char letter) { return Key::character(static_cast<std::uint8_t>(letter - '@')); }

// A run of keys written as text pieces (each byte a character key) and keys.
struct Keys {
    // The constructors are not explicit, so that a braced list can mix text and keys, as in
    // {"abc", kHome, "X"}.
    struct Piece {
        // Stops at the first zero byte, so code 0 has to be given as Key::character(0). The cast
        // keeps codes above 127 positive where char is signed. The std::string constructor passes
        // through here and has the same limit.
        Piece(const char* text) {
            for (const char* p = text; *p; ++p) keys.push_back(Key::character(static_cast<std::uint8_t>(*p)));
        }
        Piece(const std::string& text) : Piece(text.c_str()) {}
        Piece(Key key) : keys{key} {}
        std::vector<Key> keys;
    };
    Keys(std::initializer_list<Piece> pieces) {
        for (const Piece& piece : pieces) list.insert(list.end(), piece.keys.begin(), piece.keys.end());
    }
    std::vector<Key> list;
};

// With no keys at all, last keeps its default and says nothing about the editor.
struct Typed {
    LineEditor editor;
    int beeps = 0;
    LineEditor::Outcome last;
};

// Starts from a fresh editor and applies every key, even after one that ends or breaks the line,
// since stopping there is the caller's part.
Typed typeInto(const Keys& keys) {
    Typed t;
    for (Key key : keys.list) {
        t.last = t.editor.apply(key);
        // Counts the beep flag and not Effect::Beeped, because a key can change the line and beep
        // as well, as a Tab does when only some of its blanks fit.
        if (t.last.beep) ++t.beeps;
    }
    return t;
}

// ------------------------------------------------------------------ editor

TEST(LineEditor, KeyTable) {
    struct Case {
        const char* what;
        Keys keys;
        std::string line;
        std::size_t position;
        // A row that gives no number thereby requires that none of its keys beeps.
        int beeps = 0;
    };
    // The words start at 0, 5 and 10 and the line ends at 14, which are the positions the
    // word-moving rows expect. A digit belongs to its word, while commas, blanks and slashes part
    // words.
    const std::string words = "one, two3 four";
    // Positions count from 0, and the position equals the line's length when typing goes on at the
    // end. Tab fills up to the next multiple of 8: from 2 it adds six blanks, so the c typed next
    // lands at 8 and the position becomes 9. In overwrite mode the same blanks replace characters,
    // so of ten letters only the last two survive. Right at the end is an edit too, since it adds
    // a blank.
    const Case cases[] = {
        {"typing extends the line", {"abc"}, "abc", 3},
        {"overwrite replaces", {"abc", kHome, "XY"}, "XYc", 2},
        {"insert inserts", {"abc", kHome, kIns, "XY"}, "XYabc", 2},
        {"Ctrl+R switches like Ins", {"abc", ctrl('K'), ctrl('R'), "X"}, "Xabc", 1},
        {"Ins twice is overwrite again", {"abc", kHome, kIns, kIns, "X"}, "Xbc", 1},
        {"overwrite past the end extends", {"ab", kLeft, "XYZ"}, "aXYZ", 4},
        {"every code from 32 to 255 types", {Key::character(32), Key::character(127), Key::character(255)},
         "\x20\x7F\xFF", 3},

        {"Backspace deletes before the position", {"abc", kLeft, kBackspace}, "ac", 1},
        {"Backspace at the start takes the first character", {"abc", kHome, kBackspace}, "bc", 0},
        {"Backspace on an empty line does nothing", {kBackspace}, "", 0},
        {"Del deletes at the position", {"abc", kHome, kRight, kDel}, "ac", 1},
        {"Del at the end does nothing", {"abc", kDel}, "abc", 3},
        {"Ctrl+End deletes to the end", {"abcdef", kLeft, kLeft, kLeft, kCtrlEnd}, "abc", 3},
        {"Ctrl+E deletes to the end", {"abcdef", kHome, kRight, ctrl('E')}, "a", 1},
        {"Esc empties the line", {"abc", kLeft, kEsc}, "", 0},
        {"Ctrl+U empties the line", {"abc", ctrl('U'), "x"}, "x", 1},

        {"Left and Right move", {"abc", kLeft, kLeft, kRight}, "abc", 2},
        {"Left at the start stays", {"ab", kHome, kLeft}, "ab", 0},
        {"Right at the end adds a blank", {"ab", kRight, kRight}, "ab  ", 4},
        {"Home and End", {"abc", kHome, "X", kEnd, "Y"}, "XbcY", 4},
        {"Ctrl+K and Ctrl+N", {"abc", ctrl('K'), "X", ctrl('N'), "Y"}, "XbcY", 4},
        {"Ctrl+Left to the previous word", {words, kCtrlLeft}, words, 10},
        {"Ctrl+B twice", {words, ctrl('B'), ctrl('B')}, words, 5},
        {"Ctrl+Left before the first word goes to the start", {"  ab", kCtrlLeft, kCtrlLeft}, "  ab", 0},
        {"Ctrl+Right to the next word", {words, kHome, kCtrlRight}, words, 5},
        {"Ctrl+F to the next word, then the end", {words, kHome, ctrl('F'), ctrl('F'), ctrl('F')}, words, 14},
        {"slashes part the words of a date", {"12/24/93", kCtrlLeft, kCtrlLeft}, "12/24/93", 3},

        {"Tab to the next multiple of 8", {"ab", kTab, "c"}, "ab      c", 9},
        {"Tab at a multiple of 8 goes a whole stop", {kTab, kTab}, std::string(16, ' '), 16},
        {"Tab in insert mode pushes the rest", {"abc", kHome, kIns, kTab}, "        abc", 8},
        {"Tab in overwrite mode types over", {"abcdefghij", kHome, kTab}, "        ij", 8},

        {"Up, Down, Ctrl+Home, Ctrl+G, Ctrl+L and Alt+letters beep",
         {"ab", Key::extended(scan::Up), Key::extended(scan::Down), Key::extended(scan::CtrlHome), ctrl('G'),
          ctrl('L'), Key::extended(16), Key::extended(38), Key::extended(50)},
         "ab",
         2,
         8},
        {"control codes without a use beep and never enter the line",
         {"ab", Key::character(0), ctrl('A'), ctrl('J'), ctrl('Z'), Key::character(28), Key::character(31)},
         "ab",
         2,
         6},
        {"a key outside the code page beeps", {"a", Key::unmappable()}, "a", 1, 1},
        {"function keys and PgUp/PgDn are ignored",
         {"ab", Key::extended(scan::F1), Key::extended(scan::F10), Key::extended(scan::F11),
          Key::extended(scan::F12), Key::extended(scan::ShiftF1), Key::extended(scan::PgUp),
          Key::extended(scan::PgDn), Key::silent(scan::PgUp)},
         "ab",
         2},
    };
    for (const Case& c : cases) {
        Typed t = typeInto(c.keys);
        EXPECT_EQ(t.editor.line(), c.line) << c.what;
        EXPECT_EQ(t.editor.position(), c.position) << c.what;
        EXPECT_EQ(t.beeps, c.beeps) << c.what;
    }
}

TEST(LineEditor, StartsInOverwriteAndOnlyMovesAndClearsSwitchInsertOff) {
    EXPECT_FALSE(LineEditor().inserting());
    // The keys that move or clear, and Enter, which finishes the line.
    const Key offKeys[] = {kEnter,     kLeft,    kRight,   kHome,     kEnd,      kCtrlLeft, kCtrlRight,
                           kCtrlEnd,   kEsc,     ctrl('K'), ctrl('N'), ctrl('B'), ctrl('F'), ctrl('E'),
                           ctrl('U')};
    for (Key key : offKeys) {
        // Left comes before Ins because Left itself switches insert mode off. It also leaves the
        // position inside the text, with a character on the right for the tested key to act on.
        Typed t = typeInto({"abc", kLeft, kIns, key});
        EXPECT_FALSE(t.editor.inserting()) << int(key.kind) << ' ' << int(key.code);
    }
    // Typing, single deletions and Tab keep the mode, and so do keys that only beep or are
    // ignored.
    const Key keepKeys[] = {Key::character('x'), kBackspace, kDel, kTab, Key::extended(scan::Up),
                            Key::extended(scan::F1), ctrl('G'), Key::character(1)};
    for (Key key : keepKeys) {
        Typed t = typeInto({"abc", kLeft, kIns, key});
        EXPECT_TRUE(t.editor.inserting()) << int(key.kind) << ' ' << int(key.code);
    }
}

TEST(LineEditor, HoldsAtMost255Characters) {
    const std::string full(255, 'a');
    struct Case {
        const char* what;
        Keys keys;
        std::string line;
        int beeps;
    };
    // At 250 characters a Tab aims for 256, the next multiple of 8, and wants six blanks; five
    // fit, and the sixth beeps once. Overwriting inside a full line replaces a character without
    // making the line longer, so it stays allowed at 255.
    const Case cases[] = {
        {"the 256th character beeps", {full, "b"}, full, 1},
        {"Right at the end of a full line beeps", {full, kRight}, full, 1},
        {"insert into a full line beeps", {full, kHome, kIns, "b"}, full, 1},
        {"overwrite in a full line is fine", {full, kHome, "b"}, "b" + full.substr(1), 0},
        {"a Tab keeps the blanks that fit", {std::string(250, 'a'), kTab}, std::string(250, 'a') + "     ", 1},
        {"a Tab with no room beeps", {full, kTab}, full, 1},
    };
    for (const Case& c : cases) {
        Typed t = typeInto(c.keys);
        EXPECT_EQ(t.editor.line(), c.line) << c.what;
        EXPECT_EQ(t.beeps, c.beeps) << c.what;
    }
}

TEST(LineEditor, SaysFromWhereTheLineChanged) {
    struct Case {
        const char* what;
        Keys keys;
        LineEditor::Outcome outcome;
    };
    // The number is the first index whose character may differ from before. After "abcd" and Left
    // the position is 3, so Backspace removes index 2 and reports 2. Right reports Changed only at
    // the end of the line, where it adds a blank; inside the text it just moves.
    const Case cases[] = {
        {"typing", {"abc", kLeft, "x"}, {Effect::Changed, 2}},
        {"Backspace", {"abcd", kLeft, kBackspace}, {Effect::Changed, 2}},
        {"Backspace at the start", {"ab", kHome, kBackspace}, {Effect::Changed, 0}},
        {"Del", {"abcd", kHome, kRight, kDel}, {Effect::Changed, 1}},
        {"Esc", {"abcd", kLeft, kEsc}, {Effect::Changed, 0}},
        {"Tab", {"abc", kTab}, {Effect::Changed, 3}},
        {"Right at the end", {"abc", kRight}, {Effect::Changed, 3}},
        {"Right inside", {"abc", kHome, kRight}, {Effect::Moved}},
        {"Ins", {"abc", kIns}, {Effect::ModeSwitched}},
        {"Up", {"abc", Key::extended(scan::Up)}, {Effect::Beeped, 0, true}},
        {"F1", {"abc", Key::extended(scan::F1)}, {Effect::Ignored}},
        {"Enter", {"abc", kEnter}, {Effect::Ended}},
        {"Ctrl+C", {"abc", ctrl('C')}, {Effect::Break}},
        {"Ctrl+Break", {"abc", Key::ctrlBreak()}, {Effect::Break}},
    };
    // Only the outcome of the last key is compared; the keys before it set the scene.
    for (const Case& c : cases) EXPECT_EQ(typeInto(c.keys).last, c.outcome) << c.what;
}

// -------------------------------------------------------------------- item

TEST(TakeItem, OneItemPerLine) {
    struct Case {
        const char* line;
        std::optional<std::string> item;
    };
    // Refused is not the same as empty: a blank line and a pair of quotes both give an item, the
    // empty string.
    const std::nullopt_t refused = std::nullopt;
    // Blanks around an item are dropped unless they stand inside quotes, and only a quote at the
    // start opens a quoted item, so the one in ab"cd is plain text. A missing closing quote lets
    // the item run to the end of the line. A comma outside quotes, or anything but blanks after
    // the closing quote, refuses the whole line.
    const Case cases[] = {
        {"12/24/93", "12/24/93"},
        {"   12/24/93   ", "12/24/93"},
        {"\t\n 12/24/93", "12/24/93"},
        {"", ""},
        {"    ", ""},
        {"12/24/93 and more", "12/24/93 and more"},
        {"ab\"cd", "ab\"cd"},
        {"\"  abc  ", "  abc  "},
        {"  \" 1/ 5/93\"  ", " 1/ 5/93"},
        {"\"a,b\"", "a,b"},
        {"\"\"", ""},
        {"12,24", refused},
        {"12/24/93,", refused},
        {",", refused},
        {"\"abc\" x", refused},
        {"\"abc\",", refused},
    };
    for (const Case& c : cases) EXPECT_EQ(console::takeItem(c.line), c.item) << '"' << c.line << '"';
}

// ----------------------------------------------------------------- screen

class LineInputScreen : public ::testing::Test {
protected:
    FakeMachine machine;
    FakeTerminal& terminal = machine.terminal;
    console::Console con{terminal, machine.clock};

    // Differs from the background's 0 on 7 in both parts, so a cell's attribute tells whether the
    // input wrote it.
    static constexpr console::Colours kTyping{15, 2};

    // A light grey screen with dots on it, and typing in 15 on 2 at (row, column).
    void startAt(int row, int column) {
        // The colours are set before clear(), which fills the screen with the current ones; the
        // typing colours must wait until the dots are drawn.
        con.setColour({0, 7});
        con.clear();
        for (int r = 1; r <= 25; ++r) {
            con.locate(r, 1);
            // Row 25 gets 79 dots, so no write ends in the screen's last cell and leaves a wrap
            // pending there.
            con.write(std::string(r == 25 ? 79 : 80, '.'));
        }
        con.locate(row, column);
        con.setColour(kTyping);
    }
    std::string text(int r, int c, int n) { return cellsText(con.cells(), r, c, n); }
    std::uint8_t at(int r, int c) { return con.cell(r, c).attr; }
};

// Six characters fit in columns 75 to 80 and four go on in row 6. Typed text is thus split at the
// edge, whereas a single write of the same ten characters would move down as a whole.
TEST_F(LineInputScreen, ALineReachingColumn80GoesOnAtColumnOneOfTheNextRow) {
    startAt(5, 75);
    terminal.type("abcdefghij\r");
    EXPECT_EQ(console::lineInput(con), "abcdefghij");
    EXPECT_EQ(text(5, 73, 8), "..abcdef");
    EXPECT_EQ(text(6, 1, 6), "ghij..");
    EXPECT_EQ(at(5, 75), attr(15, 2));
    EXPECT_EQ(at(6, 4), attr(15, 2));
    EXPECT_EQ(at(6, 5), attr(0, 7));
    EXPECT_EQ(con.row(), 7) << "the new line after Enter";
    EXPECT_EQ(con.column(), 1);
}

// The sixth character fills column 80 and leaves the wrap pending. Enter uses up that wrap, so the
// cursor goes to row 6 and not to row 7.
TEST_F(LineInputScreen, ALineEndingInColumn80LeavesNoEmptyRowAfterEnter) {
    startAt(5, 75);
    terminal.type("abcdef\r");
    EXPECT_EQ(console::lineInput(con), "abcdef");
    EXPECT_EQ(text(6, 1, 2), "..");
    EXPECT_EQ(con.row(), 6);
    EXPECT_EQ(con.column(), 1);
}

TEST_F(LineInputScreen, EnterGoesToTheRowBelowTheTypingPosition) {
    startAt(5, 75);
    // Home puts the position back on row 5 while the text reaches into row 6. The line is still
    // returned whole, and the cursor lands on the row that holds "ghij".
    terminal.type("abcdefghij").press(kHome).press(kEnter);
    EXPECT_EQ(console::lineInput(con), "abcdefghij");
    EXPECT_EQ(con.row(), 6) << "Enter was pressed on row 5";
    EXPECT_EQ(con.column(), 1);
}

TEST_F(LineInputScreen, TheTextCursorShowsAtTheTypingPositionWhileItWaits) {
    startAt(5, 75);
    terminal.type("abcdefghij").press(kLeft).press(kLeft).press(kLeft).press(kLeft).press(kLeft);
    // The script has no Enter, so lineInput asks for a key that is not there and the fake terminal
    // throws. That stops the call just while it waits, with the cursor still showing.
    EXPECT_THROW(console::lineInput(con), ScriptExhausted);
    // Five Lefts take the position from 10 to 5, the f in column 80.
    EXPECT_EQ(terminal.cursor(), (platform::TextCursor{true, 5, 80}));

    startAt(5, 75);
    terminal.type("abcdef");
    EXPECT_THROW(console::lineInput(con), ScriptExhausted);
    EXPECT_EQ(terminal.cursor(), (platform::TextCursor{true, 5, 80})) << "after column 80 the wrap is pending";

    startAt(5, 75);
    terminal.type("x\r");
    console::lineInput(con);
    con.present();
    EXPECT_FALSE(terminal.cursor().visible) << "hidden once typing ends";
}

TEST_F(LineInputScreen, DeletingRewritesTheRestAndBlanksTheCellsNoLongerUsed) {
    startAt(5, 75);
    // Ten characters reached column 4 of row 6. With three deleted, only j remains on that row, so
    // columns 2 to 4 must be blanked, while column 5 was never typed on and keeps its dot.
    terminal.type("abcdefghij").press(kHome).press(kDel).press(kDel).press(kDel);
    terminal.type("\r");
    EXPECT_EQ(console::lineInput(con), "defghij");
    EXPECT_EQ(text(5, 75, 6), "defghi");
    EXPECT_EQ(text(6, 1, 6), "j   ..");
    EXPECT_EQ(at(6, 4), attr(15, 2)) << "blanked in the current colours";
    EXPECT_EQ(at(6, 5), attr(0, 7));

    // Esc blanks the six cells from column 10 on, and typing starts there again. Two of them are
    // reused and four stay blank.
    startAt(5, 10);
    terminal.type("abcdef").press(kEsc).type("xy\r");
    EXPECT_EQ(console::lineInput(con), "xy");
    EXPECT_EQ(text(5, 9, 9), ".xy    ..");
}

TEST_F(LineInputScreen, ALineRunningPastRow24ScrollsTheScreen) {
    // Eleven characters fill columns 70 to 80 of row 24, and the twelfth scrolls the screen, so
    // the start of the line is now on row 23. The editor's redrawing has to follow it there: the
    // five Backspaces empty row 24 and then the cell in column 80 of row 23.
    startAt(24, 70);
    terminal.type("abcdefghijklmno");  // 15 characters: 11 on row 24, then 4 more
    terminal.press(kBackspace).press(kBackspace).press(kBackspace).press(kBackspace).press(kBackspace);
    terminal.type("\r");
    EXPECT_EQ(console::lineInput(con), "abcdefghij");
    EXPECT_EQ(text(23, 68, 13), "..abcdefghij ") << "the line moved up one row with the screen";
    EXPECT_EQ(at(23, 80), attr(15, 2)) << "the 11th character's cell, blanked";
    EXPECT_EQ(text(24, 1, 5), "     ") << "the continuation row, blanked";
    EXPECT_EQ(at(24, 4), attr(15, 2));
    EXPECT_EQ(text(25, 1, 3), "...") << "row 25 never scrolls";
    // Enter is pressed on row 23, so it moves down to row 24 without a second scroll.
    EXPECT_EQ(con.row(), 24);
    EXPECT_EQ(con.column(), 1);
}

TEST_F(LineInputScreen, ARefusedLineIsAnsweredWithRedoFromStartAndTypedAgainBelow) {
    startAt(3, 10);
    // Two lines are refused, one for its comma and one for the text after the closing quote, and
    // the third is accepted. Each new attempt starts in column 1 of the row below the message, not
    // in column 10 where the first one began.
    terminal.type("12,24\r\"a\" b\r12/24/93\r");
    EXPECT_EQ(console::lineInput(con), "12/24/93");
    EXPECT_EQ(text(3, 9, 7), ".12,24.");
    EXPECT_EQ(text(5, 1, 16), "Redo from start.");
    EXPECT_EQ(at(5, 1), attr(15, 2));
    EXPECT_EQ(at(5, 15), attr(15, 2));
    EXPECT_EQ(text(6, 1, 7), "\"a\" b..");
    EXPECT_EQ(text(8, 1, 16), "Redo from start.");
    EXPECT_EQ(text(9, 1, 9), "12/24/93.");
    EXPECT_EQ(terminal.bells(), 0);
    EXPECT_EQ(con.row(), 10);
}

TEST_F(LineInputScreen, The256thCharacterBeepsAndIsNotShown) {
    startAt(10, 1);
    // From column 1 of row 10, 255 characters fill three rows of 80 and 15 cells of row 13. The
    // dots right after them show that the refused b was not drawn.
    terminal.type(std::string(255, 'a') + "b\r");
    EXPECT_EQ(console::lineInput(con), std::string(255, 'a'));
    EXPECT_EQ(terminal.bells(), 1);
    EXPECT_EQ(text(13, 1, 17), std::string(15, 'a') + "..");
}

TEST_F(LineInputScreen, CtrlCOrCtrlBreakWritesBreakAndEndsThroughTheEndPrompt) {
    struct Case {
        const char* what;
        Keys keys;
        int row, column;  // where "*Break*" begins
    };
    // Text starts in column 10, so four characters put the break at column 14. In the second row
    // the position is 1, so it starts at column 11 and covers the rest of the date. In the third,
    // 71 characters fill columns 10 to 80, and the pending wrap carries it to column 1 of row 6.
    const Case cases[] = {
        {"Ctrl+C at the end of the text", {"12/2", ctrl('C')}, 5, 14},
        {"Ctrl+Break inside the text", {"12/24/93", kHome, kRight, Key::ctrlBreak()}, 5, 11},
        {"Ctrl+C after a character in column 80", {std::string(71, 'x'), ctrl('C')}, 6, 1},
    };
    for (const Case& c : cases) {
        // Redraws the background for each case, so nothing left by the previous one can satisfy
        // the checks.
        startAt(5, 10);
        for (Key key : c.keys.list) terminal.press(key);
        terminal.type("q");  // the key the end prompt waits for
        // Stays at -1 if lineInput returns without throwing ProgramEnd, which the comparison with
        // 0 then reports.
        int status = -1;
        try {
            console::lineInput(con);
        } catch (const ProgramEnd& end) {
            status = end.status();
        }
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(text(c.row, c.column, 8), "*Break*.") << c.what;
        EXPECT_EQ(at(c.row, c.column), attr(15, 2)) << c.what;
        EXPECT_EQ(text(c.row + 1, 1, 32), "Hit any key to return to system.") << c.what;
        EXPECT_EQ(terminal.keysLeft(), 0u) << c.what;
        EXPECT_EQ(terminal.bells(), 0) << c.what;
    }
}

}  // namespace
}  // namespace erkp::testing
