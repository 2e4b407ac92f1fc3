// How much of a window the screens need, on every host: 80 columns and 23
// rows.  Every place the screens draw at lies on rows 1 to 23; only text run
// on by new lines reaches row 24, and no screen writes row 25 but to clear
// it.  A window of fewer than 25 rows shows the rows it can (screen_window.h).
#pragma once

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/text_mode.h"

namespace erkp::platform {

inline constexpr int kMinimumRows = kRows - 2;

// Shown in place of the screen, line by line, while the window is smaller;
// Ctrl+C and Ctrl+\ end the program there, other keys are dropped.
inline constexpr std::array<std::string_view, 2> kTooSmallNotice = {
    "Errandkeeper Today needs a terminal of at least 80 columns by 23 rows.",
    "Make it larger, or press Ctrl+C to leave.",
};

// The notice's lines for a window of this many columns: each line of it
// broken at the last blank that lets it fit, so that no word is cut at the
// window's edge (only a word wider than the window itself).
inline std::vector<std::string_view> tooSmallNoticeLines(int columns) {
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    std::vector<std::string_view> lines;
    for (std::string_view line : kTooSmallNotice) {
        while (line.size() > width) {
            const std::size_t blank = line.rfind(' ', width);
            const bool cut = blank == std::string_view::npos || blank == 0;
            lines.push_back(line.substr(0, cut ? width : blank));
            line.remove_prefix(cut ? width : blank + 1);
        }
        lines.push_back(line);
    }
    return lines;
}

constexpr bool roomFor(int columns, int rows) { return columns >= kColumns && rows >= kMinimumRows; }

// How many of the screen's rows a window of this many rows shows.
constexpr int shownRows(int rows) { return std::clamp(rows, kMinimumRows, kRows); }

}  // namespace erkp::platform
