// The PC's colour text mode as the rest of the program sees it: 25 rows of 80
// cells, each a code page 437 character and an attribute byte.
#pragma once

#include <array>
#include <cstdint>

namespace erkp::platform {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
    std::uint8_t ch = ' ';
    // bits 0-3 foreground, 4-6 background, 7 blink
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

using TextBuffer = std::array<Cell, kRows * kColumns>;

// row and column are 1-based, like everything the program draws.
inline constexpr std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

// The blinking text cursor; hidden except while a line is typed.
struct TextCursor {
    bool visible = false;
    int row = 1;
    int column = 1;
    friend bool operator==(const TextCursor&, const TextCursor&) = default;
};

}  // namespace erkp::platform
