#include "screens/logo.h"

#include "program/sections.h"
#include "console/text.h"

namespace erkp::screens {

namespace {

struct LogoRow {
    int row;
    int column;
    const char* cells;  // code page 437
};

// Symmetric about column 40: full blocks, half blocks and blanks.
constexpr LogoRow kLogo[] = {
    {5, 33, "\xDB             \xDB"},
    {6, 33, "\xDB             \xDB"},
    {7, 34, "\xDB           \xDB"},
    {8, 35, "\xDB         \xDB"},
    {9, 36, "\xDB       \xDB"},
    {10, 37, "\xDB\xDC\xDC \xDC\xDC\xDB"},
    {11, 39, "\xDB \xDB"},
    {12, 39, "\xDB \xDB"},
    {13, 39, "\xDB \xDB"},
    {14, 37, "\xDC\xDF   \xDF\xDC"},
    {15, 35, "\xDC\xDF       \xDF\xDC"},
    {16, 34, "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"},
};

}  // namespace

void drawLogo(ProgramState& state) {
    SectionScope section(state, section::kRecoveries);
    for (const LogoRow& row : kLogo) {
        state.console.locate(row.row, row.column);
        state.console.print(row.cells);
    }
}

std::string centred(std::string_view text) {
    if (text.size() >= 79) return std::string(text);
    const std::size_t room = 80 - text.size();
    std::size_t blanks = room / 2;
    if (room % 2 == 1 && blanks % 2 == 1) ++blanks;  // x.5 goes to the even neighbour
    return console::copies(blanks, ' ') + std::string(text);
}

}  // namespace erkp::screens
