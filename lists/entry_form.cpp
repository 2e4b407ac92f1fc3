/*
 * Paints the entry form and its question, and decides which typed lines and answers are accepted.
 * The commands do the typing themselves, at column 7 of rows 8 and 9, so the positions here must
 * match theirs.
 */
#include "lists/entry_form.h"

#include "program/sections.h"
#include "console/text.h"

namespace erkp::lists {

using console::Colours;
using console::kShadow;

namespace {
constexpr Colours kBox{15, 1};
constexpr Colours kBar{15, 2};
constexpr Colours kQuestion{15, 5};
constexpr int kFormTop = 8;
}  // namespace

bool acceptableLine(std::string_view line) {
    // From column 7, 66 characters end at column 72, inside the green bar that spans columns 6 to
    // 73. An empty line passes.
    return line.size() <= kLineLimit && line.find('"') == std::string_view::npos;
}

void drawEntryFrame(console::Console& con, int top) {
    con.bar(top, 5, kBox, 70);
    con.bar(top + 1, 5, kBox, 70);
    con.blockShadow(top, top + 1, 5, 70);
    con.bar(top, 6, kBar, 68);
    con.bar(top + 1, 6, kBar, 68);
}

void drawEntryForm(ProgramState& state) {
    SectionScope section(state, section::kSharedScreens);
    drawEntryFrame(state.console, kFormTop);
    state.console.setColour(kBar);
}

void repaintSecondLine(console::Console& con) {
    con.clearRow(9);
    con.bar(9, 5, kBox, 70);
    con.bar(9, 6, kBar, 68);
    // Clearing the row also wiped the shadow cell at column 75, just right of the box.
    con.setColour(kShadow);
    con.locate(9, 75);
    con.print(console::character(console::glyph::kFullBlock));
    con.setColour(kBar);
}

bool anotherEntry(console::Console& con) {
    for (;;) {
        con.label(11, 29, kQuestion, " Another entry [Y/N]? ");
        // The label fills columns 29 to 50, so the cursor waits on its last blank, after the
        // question mark.
        con.locate(11, 50);
        const std::string answer = console::upperCase(console::character(con.oneKey()));
        if (answer == "Y") return true;
        if (answer == "N") return false;
        con.beep();
    }
}

void clearQuestion(console::Console& con) {
    con.clearRow(11);
    con.clearRow(12);
}

}  // namespace erkp::lists
