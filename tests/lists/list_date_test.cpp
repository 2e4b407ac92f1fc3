// The list date: the prompt, the list code and file name made from the typed
// date, and the date check with its beep and redraw.
#include <gtest/gtest.h>

#include "program/sections.h"
#include "platform/failure.h"
#include "console/line_input.h"
#include "lists/list_date.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

using platform::TextBuffer;

// Checks first the functions that turn a typed line into a list code, a file name and a verdict,
// then the loop that prompts until a date passes. In the table a line goes through takeItem,
// listCodeOf, listFileNameOf and dateCheck in that order, each working on an earlier one's result.
// The loop tests call listDateLoop directly on a prepared ProgramState, without the opening
// screens or menu, and compare the screens recorded at the waits for a key with the values left in
// the state.
TEST(ListDate, TypedDatesGiveTheirListCodeFileNameAndVerdict) {
    struct Case {
        const char* typed;
        double currentYear;
        const char* listCode;
        const char* fileName;
        bool accepted;
    };
    // The code joins characters 1-2, 4-5 and 7-8 and ignores what stands between them, so 1/5/93
    // gives \"1/\", \"/9\" and nothing: \"1//9\". The verdicts fit a month of 1 to 12, a day of 1
    // to 31 whatever the month, and a year equal to the current one or the next: in year 0, 01
    // passes and 02 does not. The next year does not wrap round, so 00 is refused in year 99. A
    // missing year counts as 0, which lets 12/3 pass in year 0 only.
    const Case cases[] = {
        {"12/24/93", 93, "122493", "TD122493.DAT", true},
        {"12/24/93", 92, "122493", "TD122493.DAT", true},
        {"12/24/93", 94, "122493", "TD122493.DAT", false},
        {"12-24-93", 93, "122493", "TD122493.DAT", true},
        {"12.24.93", 93, "122493", "TD122493.DAT", true},
        {"02/31/93", 93, "023193", "TD023193.DAT", true},
        {"00/10/93", 93, "001093", "TD001093.DAT", false},
        {"13/01/93", 93, "130193", "TD130193.DAT", false},
        {"12/00/93", 93, "120093", "TD120093.DAT", false},
        {"12/32/93", 93, "123293", "TD123293.DAT", false},
        {"1/5/93", 93, "1//9", "TD1//9.DAT", false},
        {"01/ 5/93", 93, "01 593", "TD01 593.DAT", true},
        {" 1/ 5/93", 93, "1/5/3", "TD1/5/3.DAT", false},
        {"\" 1/ 5/93\"", 93, " 1 593", "TD 1 593.DAT", true},
        {"12/24/93 and more", 93, "122493", "TD122493.DAT", true},
        {"12/24/1993", 19, "122419", "TD122419.DAT", true},
        {"12/24/1993", 18, "122419", "TD122419.DAT", true},
        {"12/24/1993", 93, "122419", "TD122419.DAT", false},
        {"12/24/99", 99, "122499", "TD122499.DAT", true},
        {"01/01/00", 99, "010100", "TD010100.DAT", false},
        {"12/24/00", 0, "122400", "TD122400.DAT", true},
        {"12/24/01", 0, "122401", "TD122401.DAT", true},
        {"12/24/02", 0, "122402", "TD122402.DAT", false},
        {"12/3", 0, "123", "TD123.DAT", true},
        {"12/3", 93, "123", "TD123.DAT", false},
        {"", 93, "", "TD.DAT", false},
        {"1//1//26", 26, "1/1/26", "TD1/1/26.DAT", true},
        {"1:/24/93", 93, "1:2493", "TD1:2493.DAT", true},
        {"1./24/93", 93, "1.2493", "TD1.2493.DAT", true},
    };
    for (const Case& c : cases) {
        // Blanks before an unquoted item are dropped, which moves the later characters to the
        // left: \" 1/ 5/93\" is cut as \"1/ 5/93\" and gives \"1/5/3\". Quotes keep the blank, and
        // the same date then gives \" 1 593\".
        const std::optional<std::string> text = console::takeItem(c.typed);
        ASSERT_TRUE(text) << c.typed;
        const std::string code = lists::listCodeOf(*text);
        EXPECT_EQ(code, c.listCode) << c.typed;
        EXPECT_EQ(lists::listFileNameOf(code), c.fileName) << c.typed;
        EXPECT_EQ(lists::dateCheck(code, c.currentYear), c.accepted) << c.typed << " in year " << c.currentYear;
    }
    EXPECT_EQ(lists::currentYearOf("122493"), 93);
    EXPECT_EQ(lists::currentYearOf("010100"), 0);
}

// A clock that moves on a second every time it is read, so that each header
// shows a time of its own.
class TickingClock : public FakeClock {
public:
    // The caller gets the time from before the step. Seconds are not carried into minutes, so a
    // test should start low enough to stay below 60.
    platform::DateTime now() override {
        platform::DateTime t = time;
        ++time.second;
        return t;
    }
};

class ListDateLoop : public ::testing::Test {
protected:
    // The order of these members matters: services is built from program and clock, and state from
    // services, so each must be declared after what it uses.
    ProgramRun program;
    TickingClock clock;
    platform::Services services = program.with(clock);
    ProgramState state{services};

    void SetUp() override {
        clock.time = {1993, 12, 24, 9, 5, 7, 0};
        // The current year is taken from the last two digits of this code, so dates in 93 and 94
        // are the ones that pass.
        state.todaysCode = "122493";
        // The loop is called on behalf of a section, and this value lets a test see that it is
        // left unchanged.
        state.section = section::kView;
    }
    // Waits are counted from 0, one for each key read, so waitScreen(0) is the screen before the
    // first key; at() throws if there were fewer waits.
    const TextBuffer& waitScreen(std::size_t n) { return program.terminal.waits().at(n); }
};

TEST_F(ListDateLoop, ThePromptIsALabelWithTheGreenFormAndTypingGoesOverTheForm) {
    // Without an Enter the loop asks for a fifth key, and the empty script ends it by an
    // exception, leaving the half-typed date on the screen.
    program.type("12/2");
    EXPECT_THROW(lists::listDateLoop(state), ScriptExhausted);

    const TextBuffer& s = waitScreen(0);
    EXPECT_EQ(cellsText(s, 2, 3, 15), " Today's Date: ") << "under the list screen header";
    EXPECT_EQ(cellsText(s, 6, 1, 30), "    " + std::string(" List Date ") + " MM/DD/YY " + cp("▄") + "    ");
    EXPECT_EQ(cellsText(s, 7, 1, 30), "     " + copies(21, kUpperHalf) + "    ");
    for (int c = 5; c <= 15; ++c) EXPECT_EQ(attrAt(s, 6, c), attr(15, 1)) << c;
    for (int c = 16; c <= 25; ++c) EXPECT_EQ(attrAt(s, 6, c), attr(15, 2)) << c;
    EXPECT_EQ(attrAt(s, 6, 26), attr(0, 7));
    EXPECT_EQ(attrAt(s, 6, 4), attr(0, 7));
    EXPECT_EQ(attrAt(s, 6, 27), attr(0, 7));
    for (int c = 6; c <= 26; ++c) EXPECT_EQ(attrAt(s, 7, c), attr(0, 7)) << c;
    EXPECT_EQ(program.row(8), std::string(80, ' '));

    // The typed characters cover the form only as far as they reach.
    EXPECT_EQ(program.text(6, 16, 10), " 12/2D/YY ");
    // Typing starts at column 17, so the four characters end at column 20 and the cursor waits at
    // 21, on the second D of the form.
    EXPECT_EQ(program.attr(6, 20), attr(15, 2));
    EXPECT_EQ(program.terminal.cursor(), (platform::TextCursor{true, 6, 21}));
}

TEST_F(ListDateLoop, AnAcceptedDateSetsTheListValuesAndKeepsTheCallersSection) {
    program.type("  12/24/93  \r");
    lists::listDateLoop(state);
    EXPECT_EQ(state.listDateText, "12/24/93");
    EXPECT_EQ(state.listCode, "122493");
    EXPECT_EQ(state.currentYear, 93);
    EXPECT_EQ(state.listFileName, "TD122493.DAT");
    EXPECT_EQ(state.section, section::kView);
    EXPECT_EQ(program.terminal.bells(), 0);
    // The blanks are trimmed from the stored date only; on the screen all twelve typed characters
    // stay, running over the form's shadow.
    EXPECT_EQ(cellsText(state.console.cells(), 6, 17, 12), "  12/24/93  ");
}

TEST_F(ListDateLoop, ARefusedDateBeepsOnceAndRedrawsTheWholeScreenWithANewTime) {
    program.type("13/01/93\r").type("12/24/93\r");
    lists::listDateLoop(state);

    auto& bells = program.terminal.bellsAtWaits();
    // Eight characters and Enter make nine waits, so the first prompt has waits 0 to 8 and the
    // second 9 to 17.
    ASSERT_EQ(bells.size(), 18u) << "nine keys for each prompt";
    EXPECT_EQ(bells[8], 0) << "no beep while the first date is typed";
    EXPECT_EQ(bells[9], 1) << "one beep before the screen is drawn again";
    EXPECT_EQ(program.terminal.bells(), 1);

    // The second prompt waits on a fresh screen: the first one but for the time.
    TextBuffer first = waitScreen(0), again = waitScreen(9);
    // The clock starts at second 7 and moves on at each reading: the first header shows the second
    // reading, 8, and the next one the fourth, 10.
    EXPECT_EQ(cellsText(first, 2, 69, 8), "09:05:08");
    EXPECT_EQ(cellsText(again, 2, 69, 8), "09:05:10");
    // Copying the eight cells of the time leaves any other difference between the two screens to
    // be caught by the comparison.
    for (int c = 69; c <= 76; ++c) first[platform::cellIndex(2, c)] = again[platform::cellIndex(2, c)];
    EXPECT_EQ(first, again) << dump(again);
    EXPECT_EQ(cellsText(waitScreen(8), 6, 16, 10), " 13/01/93 ") << "the refused date was on show";

    EXPECT_EQ(state.listDateText, "12/24/93");
}

TEST_F(ListDateLoop, RedoFromStartAppearsAtRow8AndTheDateIsTypedAgainAtRow9) {
    // The comma makes two items where one is wanted. The line is asked for again further down
    // without a new screen, so the refused text stays on row 6.
    program.type("12,24\r").type("12/24/93\r");
    lists::listDateLoop(state);
    EXPECT_EQ(program.terminal.bells(), 0) << "line input refused the line, not the date check";
    EXPECT_EQ(program.text(6, 16, 10), " 12,24/YY ");
    EXPECT_EQ(program.text(8, 1, 16), "Redo from start ");
    EXPECT_EQ(program.attr(8, 1), attr(15, 2));
    EXPECT_EQ(program.attr(8, 15), attr(15, 2));
    EXPECT_EQ(program.attr(8, 16), attr(0, 7));
    EXPECT_EQ(program.text(9, 1, 9), "12/24/93 ");
    EXPECT_EQ(program.attr(9, 8), attr(15, 2));
    EXPECT_EQ(state.listDateText, "12/24/93");
    EXPECT_EQ(state.listFileName, "TD122493.DAT");
}

TEST_F(ListDateLoop, CtrlCShowsBreakAfterTheTypedDateAndEndsWithStatusZero) {
    // The x answers the request for a key that follows the break; no key is left over at the end.
    program.type("12/2").type("\x03").type("x");
    int status = -1;
    try {
        lists::listDateLoop(state);
    } catch (const ProgramEnd& end) {
        status = end.status();
    }
    EXPECT_EQ(status, 0);
    // The break text follows the four typed characters at once, filling columns 21 to 27, while
    // the form ends at column 25.
    EXPECT_EQ(program.text(6, 16, 12), " 12/2*Break*");
    EXPECT_EQ(program.attr(6, 27), attr(15, 2)) << "in the typing colours, past the form too";
    EXPECT_EQ(program.text(7, 1, 32), "Hit any key to return to system ");
    EXPECT_EQ(program.terminal.keysLeft(), 0u);
}

}  // namespace
}  // namespace erkp::testing
