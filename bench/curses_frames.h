// The file of frames the benchmark hands to erkp_curses_replay, and the
// markers around what that program's ncurses writes for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text_mode.h"

namespace erkp::bench::curses_frames {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
// The cells (code, attribute), then the cursor (shown, row, column).
inline constexpr std::size_t kFrameBytes = 2 * kRows * kColumns + 3;

inline constexpr std::string_view kBegin = "<<erkp frames begin>>";
inline constexpr std::string_view kEnd = "<<erkp frames end>>";

inline void appendFrame(std::string& file, const platform::TextBuffer& cells, const platform::TextCursor& cursor) {
    for (const platform::Cell& cell : cells) {
        file += static_cast<char>(cell.ch);
        file += static_cast<char>(cell.attr);
    }
    file += static_cast<char>(cursor.visible ? 1 : 0);
    file += static_cast<char>(cursor.row);
    file += static_cast<char>(cursor.column);
}

}  // namespace erkp::bench::curses_frames
