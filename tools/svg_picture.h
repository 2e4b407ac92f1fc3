// Pictures of what the program shows and prints, as SVG: a grid of code page
// 437 cells drawn the way the PC's colour text mode showed them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_mode.h"

namespace erkp::tools {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// The VGA text palette, colours 0 to 15.
Rgb vgaColour(int code);

struct Square {
    std::uint8_t ch = ' ';
    Rgb ink = 0x000000;
    Rgb paper = 0xFFFFFF;
};

struct Grid {
    int columns = 0;
    int rows = 0;
    std::vector<Square> squares;  // row by row
    // The underline cursor, rows and columns from 1, when it shows.
    std::optional<platform::TextCursor> cursor;
    // A thin rule round the edge, for a sheet of paper on a white page.
    bool edged = false;

    Square& at(int row, int column) { return squares[static_cast<std::size_t>((row - 1) * columns + (column - 1))]; }
    const Square& at(int row, int column) const {
        return squares[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    }
};

// The 80x25 screen in its attribute colours; blinking is shown steady.
Grid screenGrid(const platform::TextBuffer& screen, const platform::TextCursor& cursor);

// The first sheet of what was sent to the printer, black on white: bytes of
// 32 and up land at the print head, a carriage return brings it back to the
// left edge, a line feed down a line, and the form feed ends the sheet.
Grid sheetGrid(std::string_view printerBytes);

// The SVG document, with title as its accessible name.  Box and block
// glyphs are drawn as shapes, so that they join cell to cell whatever font
// the viewer has; the other characters are text centred in their cells.
std::string svgOf(const Grid& grid, std::string_view title);

}  // namespace erkp::tools
