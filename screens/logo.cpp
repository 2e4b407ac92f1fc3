/*
 * Prints a fixed logo from a table of rows and centres single lines of text. drawLogo() moves the
 * cursor to the start of each row and prints its picture turned into code page glyphs, in whatever
 * colours the caller has set. centred() only builds a string, so its caller places and prints it.
 */
#include "screens/logo.h"

#include "program/sections.h"
#include "console/glyphs.h"
#include "console/text.h"

namespace erkp::screens {

namespace {

struct LogoRow {
    int row;
    int column;
    std::string_view picture;  // # full block, _ lower half, ^ upper half
};

// Symmetric about column 40.
constexpr LogoRow kLogo[] = {
    {5, 33, "#             #"},
    {6, 33, "#             #"},
    {7, 34, "#           #"},
    {8, 35, "#         #"},
    {9, 36, "#       #"},
    {10, 37, "#__ __#"},
    {11, 39, "# #"},
    {12, 39, "# #"},
    {13, 39, "# #"},
    {14, 37, "_^   ^_"},
    {15, 35, "_^       ^_"},
    {16, 34, "^^^^^^^^^^^^^"},
};

std::string glyphsOf(std::string_view picture) {
    std::string cells;
    for (char c : picture) {
        switch (c) {
            case '#': cells += console::character(console::glyph::kFullBlock); break;
            case '_': cells += console::character(console::glyph::kLowerHalf); break;
            case '^': cells += console::character(console::glyph::kUpperHalf); break;
            default: cells += c; break;
        }
    }
    return cells;
}

}  // namespace

void drawLogo(ProgramState& state) {
    SectionScope section(state, section::kRecoveries);
    for (const LogoRow& row : kLogo) {
        state.console.locate(row.row, row.column);
        state.console.print(glyphsOf(row.picture));
    }
}

std::string centred(std::string_view text) {
    // Past 80 characters the unsigned subtraction below would wrap round to a huge count.
    if (text.size() >= 79) return std::string(text);
    const std::size_t room = 80 - text.size();
    std::size_t blanks = room / 2;
    // A length of 73 leaves 7 columns, so 3.5 becomes 4; a length of 75 leaves 5, so 2.5 stays at
    // 2.
    if (room % 2 == 1 && blanks % 2 == 1) ++blanks;  // x.5 goes to the even neighbour
    return console::copies(blanks, ' ') + std::string(text);
}

}  // namespace erkp::screens
