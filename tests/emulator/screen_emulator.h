// A terminal emulator on the reading side of the terminal's bytes: what a
// user would see, turned back into PC colours so that it compares with the
// screen model.  The emulator is libvterm; the colour and glyph tables here
// are its own, not the program's.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_mode.h"

struct VTerm;
struct VTermScreen;

namespace erkp::testing {

class ScreenEmulator {
public:
    // A cell as the emulator shows it.  The colours are PC colours 0 to 15,
    // or -1 for the terminal's default colour or one no PC colour matches.
    struct Cell {
        char32_t glyph = U' ';
        int fg = -1;
        int bg = -1;
        bool blink = false;
        // Bold, underline, italic, reverse, strike or a wide glyph: nothing
        // the PC's text mode has.
        bool extra = false;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    explicit ScreenEmulator(int rows = platform::kRows, int columns = platform::kColumns);
    ~ScreenEmulator();
    ScreenEmulator(const ScreenEmulator&) = delete;
    ScreenEmulator& operator=(const ScreenEmulator&) = delete;

    void feed(std::string_view bytes);

    // Rows and columns from 1.
    Cell cell(int row, int column) const;
    // The glyphs of n cells in UTF-8.
    std::string text(int row, int column, int n) const;
    platform::TextCursor cursor() const;
    int bells() const { return bells_; }

    // What the model's cell would look like on a faithful terminal.
    static Cell expected(platform::Cell cell);
    static std::string describe(const Cell& cell);
    // The whole screen in UTF-8, one line a row, for failure messages.
    std::string dump() const;

private:
    friend struct EmulatorCallbacks;

    VTerm* vt_;
    VTermScreen* screen_;
    int rows_;
    int columns_;
    bool cursorVisible_ = true;
    int bells_ = 0;
};

}  // namespace erkp::testing
