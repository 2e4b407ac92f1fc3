// The screen and keyboard on a Windows console.
//
// The console is put in the program's own modes for the whole run (no line
// input, no echo, Ctrl+C a key, resizes reported) and code page 437, and
// handed back with its modes and code pages on every way out: destruction,
// release() before another program starts, Ctrl+C sent by another program,
// closing the window, the end of the session and a crash.  Ctrl+Break is
// the PC's Ctrl+Break key.
//
// The screen is written as cells, a code page 437 glyph and an attribute
// each: the PC's text mode itself, so the attribute byte is the console's,
// but for the blink bit, which the console lacks (blinking text is steady).
// Only the cells that changed are written.  In Windows Terminal, which takes
// escape sequences whole, the ANSI renderer may draw instead, and blinking
// shows.  There is no second screen: the last screen stays when the program
// ends.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/terminal/ansi_renderer.h"
#include "platform/terminal/screen_window.h"
#include "platform/terminal/size_notice.h"
#include "platform/terminal.h"
#include "platform/windows/console.h"

namespace erkp::platform {

class WindowsTerminal : public Terminal {
public:
    struct Options {
        // Escape sequences rather than cells, where the console takes them.
        bool ansi = false;
        ColourDepth depth = ColourDepth::Sixteen;
    };

    // Takes the console over.  Throws std::runtime_error when these handles
    // are no console; only one may exist at a time.
    WindowsTerminal(ConsoleDevice& console, Options options);
    ~WindowsTerminal() override;
    WindowsTerminal(const WindowsTerminal&) = delete;
    WindowsTerminal& operator=(const WindowsTerminal&) = delete;

    void present(const TextBuffer& cells, const TextCursor& cursor) override;
    void setLowestWritten(int row) override { window_.setLowestWritten(row); }
    void plain(std::string_view cp437Text) override;
    void bell() override;
    std::optional<Key> pollKey() override;
    Key waitKey() override;
    void discardTypeahead() override;

    // Gives the console back as it was found, with the cursor below the last
    // row used, for another program.
    void release();
    // Takes it again after release(); the next present() repaints it all.
    void retake();

    // Whether the escape sequences are what draws (the console took them).
    bool drawsWithSequences() const { return ansi_; }

private:
    std::optional<Key> nextKey(bool wait);
    // Reads what input is waiting; true when any came.
    bool readInput();
    void handleScreenEvents(bool mayWaitForRoom);
    bool readWindow();
    bool fits() const;
    void waitForRoom();
    void dropKeysAtNotice();
    void showNotice();
    void draw();
    void drawCells();
    void invalidate();
    void updateFarewell();

    ConsoleDevice& console_;
    bool ansi_;
    AnsiRenderer renderer_;
    std::string frame_;

    // The model as the program last presented it, and the window's view of it.
    TextBuffer cells_{};
    TextCursor cursor_{};
    ScreenWindow window_;
    TextBuffer shown_{};
    TextCursor shownCursor_{};
    bool taken_ = false;
    bool released_ = false;
    bool resized_ = false;
    SizeNotice notice_;
    bool plainAtLineStart_ = true;

    // Where the program's 80 by 25 cells sit in the screen buffer, and how
    // large the window is.
    short left_ = 0, top_ = 0;
    short width_ = 0, height_ = 0;
    // What is on the console now; none when not known.
    std::optional<TextBuffer> drawn_;
    std::optional<TextCursor> drawnCursor_;

    std::deque<Key> keys_;
};

}  // namespace erkp::platform
