// Option 2: viewing a day's list four entries a page.
#include <gtest/gtest.h>

#include "lists/list_file.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

using platform::TextBuffer;

// The name the program forms from the date 12/24/93 that the tests type: the digits without their
// slashes, between TD and .DAT.
constexpr const char* kList = "TD122493.DAT";

// Numbers the texts from 1, so a test can tell from a frame which entry landed there. Zero entries
// give an empty file.
std::string listOf(int n) {
    std::string bytes;
    for (int i = 1; i <= n; ++i) bytes += lists::entryRecord("first " + std::to_string(i), "second " + std::to_string(i));
    return bytes;
}

struct View : ::testing::Test {
    ProgramRun program;
    // Views a list of these bytes and returns the screens at the pauses.
    std::vector<TextBuffer> pages(std::string_view file, int keys) {
        // The file has to be in place before the run, which plays all the typed keys in one go.
        // Each space in keys answers one pause.
        program.dir.write(kList, file);
        program.pastOpeningScreens().type("2").type("12/24/93\r").type(std::string(keys, ' '));
        // The run stops at the menu, waiting for a key that was not typed. The last screen
        // returned is therefore that menu, and the result has one more element than keys.
        EXPECT_FALSE(program.run().ended);
        const auto& waits = program.terminal.waits();
        // The three opening screens, the menu and a wait for each key of the date come first.
        return {waits.begin() + 3 + 1 + 9, waits.end()};
    }
    static std::string framed(const TextBuffer& s, int top) { return cellsText(s, top, 7, 66); }
    // Fills a text to the frame's 66 columns, so a comparison also proves that nothing is left
    // behind it.
    static std::string padded(std::string text) {
        text.resize(66, ' ');
        return text;
    }
};

TEST_F(View, AnEmptyListShowsFourEmptyFramesAndTheEnd) {
    auto shown = pages("", 1);
    ASSERT_EQ(shown.size(), 2u) << "End of list, then the menu";
    const TextBuffer& s = shown[0];
    // Frames start every third row: two rows of text, then one row for the shadow, which lies one
    // column to the right.
    for (int top : {8, 11, 14, 17}) {
        EXPECT_EQ(framed(s, top), std::string(66, ' ')) << top;
        EXPECT_EQ(attrAt(s, top, 5), attr(15, 1)) << top;
        EXPECT_EQ(attrAt(s, top + 1, 73), attr(15, 2)) << top;
        EXPECT_EQ(cellsText(s, top, 75, 1), cp("▄")) << top;
        EXPECT_EQ(cellsText(s, top + 1, 75, 1), cp("█")) << top;
        EXPECT_EQ(cellsText(s, top + 2, 6, 70), copies(70, kUpperHalf)) << top;
    }
    // The message takes 30 columns and its shadow the 31st; the shadow row below starts one column
    // further right.
    EXPECT_EQ(cellsText(s, 20, 5, 31), " End of list.  Press any key. " + cp("▄"));
    EXPECT_EQ(attrAt(s, 20, 5), attr(15, 5));
    EXPECT_EQ(cellsText(s, 21, 6, 30), copies(30, kUpperHalf));
    EXPECT_EQ(cellsText(s, 1, 30, 20), " Errandkeeper Today ");
    EXPECT_EQ(cellsText(s, 6, 5, 10), std::string(10, ' ')) << "the date prompt is gone";
    // Reads the screen as it stands after the run, not one of the saved pauses.
    EXPECT_EQ(program.text(18, 33, 15), " Enter option: ") << "back at the menu";
}

TEST_F(View, ThreeEntriesLeaveTheFourthFrameEmpty) {
    auto shown = pages(listOf(3), 1);
    const TextBuffer& s = shown[0];
    EXPECT_EQ(framed(s, 8), padded("first 1"));
    EXPECT_EQ(cellsText(s, 9, 7, 66), padded("second 1"));
    EXPECT_EQ(framed(s, 14), padded("first 3"));
    EXPECT_EQ(cellsText(s, 15, 7, 66), padded("second 3"));
    EXPECT_EQ(framed(s, 17), std::string(66, ' '));
    EXPECT_EQ(attrAt(s, 8, 7), attr(15, 2));
    EXPECT_EQ(cellsText(s, 20, 5, 14), " End of list. ");
}

// A full page that is also the last must not announce more entries: one key leads straight to the
// menu.
TEST_F(View, FourEntriesFillOnePageWithNoMoreEntriesPause) {
    auto shown = pages(listOf(4), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(framed(shown[0], 17), padded("first 4"));
    EXPECT_EQ(cellsText(shown[0], 20, 5, 14), " End of list. ");
}

TEST_F(View, FiveEntriesTakeTwoPages) {
    auto shown = pages(listOf(5), 2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(framed(shown[0], 17), padded("first 4"));
    EXPECT_EQ(cellsText(shown[0], 20, 21, 40), " More entries in file.  Press any key. " + cp("▄"));
    EXPECT_EQ(attrAt(shown[0], 20, 21), attr(15, 5));
    EXPECT_EQ(cellsText(shown[0], 21, 22, 39), copies(39, kUpperHalf));
    EXPECT_EQ(framed(shown[1], 8), padded("first 5"));
    EXPECT_EQ(framed(shown[1], 11), std::string(66, ' '));
    EXPECT_EQ(cellsText(shown[1], 20, 5, 14), " End of list. ");
    // These columns held the end of the first page's longer message, which the shorter one would
    // not cover.
    EXPECT_EQ(cellsText(shown[1], 20, 36, 25), std::string(25, ' ')) << "the new page was cleared first";
}

// The second page is exactly full and must end the list without a third, empty page.
TEST_F(View, EightEntriesPauseOnceAfterTheFourth) {
    auto shown = pages(listOf(8), 2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(cellsText(shown[0], 20, 21, 14), " More entries ");
    EXPECT_EQ(framed(shown[1], 17), padded("first 8"));
    EXPECT_EQ(cellsText(shown[1], 20, 5, 14), " End of list. ");
}

// 501 entries make 125 full pages and one with a single entry, so 126 keys are needed and the menu
// is the 127th screen. Index 124 is the page with entries 497 to 500.
TEST_F(View, EveryEntryOfALongListIsShown) {
    auto shown = pages(listOf(501), 126);
    ASSERT_EQ(shown.size(), 127u);
    EXPECT_EQ(framed(shown[124], 17), padded("first 500"));
    EXPECT_EQ(framed(shown[125], 8), padded("first 501"));
}

// 70 characters from column 7 reach column 76, four past the 66 of the text area. The second text
// must still start in its own row.
TEST_F(View, ALineLongerThanTheFrameIsShownWhole) {
    const std::string line(70, 'w');
    auto shown = pages(lists::entryRecord(line, "b"), 1);
    EXPECT_EQ(cellsText(shown[0], 8, 7, 70), line) << "over the frame's edge and its shadow";
    EXPECT_EQ(attrAt(shown[0], 8, 76), attr(15, 2));
    EXPECT_EQ(cellsText(shown[0], 9, 7, 2), "b ");
}

// Cannot use pages(), which writes a list and expects the program to keep running. The final space
// answers the prompt to return to the system.
TEST_F(View, AMissingListEndsTheProgramWithTheReport) {
    program.pastOpeningScreens().type("2").type("12/24/93\r").type(" ");
    Outcome outcome = program.run();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 53) << "the failure number";
    EXPECT_EQ(outcome.note, "erkp: TD122493.DAT not found in " + program.dir.path().string() + "; see erkp(1)");
    EXPECT_EQ(program.text(8, 1, 42), "File not found in line 1000 of module ERKP");
    EXPECT_EQ(program.row(9), std::string(80, ' '));
    EXPECT_EQ(program.text(10, 1, 31), "Hit any key to return to system");
}

TEST_F(View, ADamagedListEndsTheProgramWithInputPastEnd) {
    // A lone line end after two whole records leaves something to read but not a complete third
    // entry.
    program.dir.write(kList, listOf(2) + "\r\n");
    program.pastOpeningScreens().type("2").type("12/24/93\r").type(" ");
    EXPECT_TRUE(program.run().ended);
    EXPECT_EQ(program.text(8, 1, 50), "Input past end of file in line 1000 of module ERKP");
}

}  // namespace
}  // namespace erkp::testing
