// Which rows of the screen a window of fewer than 25 rows shows, on every
// host.  The screens draw on rows 1 to 23, and the window shows the rows
// from 1 on until the program writes below them (a long entry line, a
// repeated "Redo from start", the fatal error report) or the scroll area
// scrolls; from then on it shows the bottom rows, down to the lowest one
// written (or to the text cursor, while it waits there), so that what was
// just written shows; and the rows from 1 on again once the screen is
// cleared.  The screen model keeps its 25 rows: the renderer is handed the
// window's view of them.
#pragma once

#include <algorithm>

#include "platform/terminal/screen_room.h"
#include "platform/text_mode.h"

namespace erkp::platform {

class ScreenWindow {
public:
    // The window's height; one of 25 rows or more shows the whole screen.
    void setRows(int windowRows) { rows_ = shownRows(windowRows); }
    int rows() const { return rows_; }

    // As the terminal is told it: the lowest row written since the last clear.
    void setLowestWritten(int row) { lowestWritten_ = row; }

    // The screen's row shown on the window's first.
    int top(const TextCursor& cursor) const {
        const int bottom = std::max(lowestWritten_, cursor.visible ? cursor.row : 0);
        return std::clamp(bottom - rows_ + 1, 1, kRows - rows_ + 1);
    }

    // The cursor as the window shows it.  One outside the window is hidden,
    // and stands on the window's edge: below it, at the end of its last row,
    // so that handing the terminal back goes on below the window.
    TextCursor cursorOf(const TextCursor& cursor) const {
        const int row = cursor.row - top(cursor) + 1;
        if (row < 1) return {false, 1, cursor.column};
        if (row > rows_) return {false, rows_, kColumns};
        return {cursor.visible, row, cursor.column};
    }

    // The cells as the window shows them, its first row as row 1; the rows
    // below the window's last are blank and never drawn.
    void view(const TextBuffer& cells, const TextCursor& cursor, TextBuffer& shown) const {
        const auto from = cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(top(cursor), 1));
        std::fill(std::copy(from, cells.end(), shown.begin()), shown.end(), Cell{});
    }

private:
    int rows_ = kRows;
    int lowestWritten_ = 0;
};

}  // namespace erkp::platform
