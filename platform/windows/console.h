// The few console calls the Windows terminal makes, behind one interface, so
// that tests can stand in for the console (Ctrl+Break, closing the window,
// resizes and exact cells cannot be had from a console under test).
#pragma once

#include <windows.h>

#include <string_view>

namespace erkp::platform {

class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    struct Modes {
        DWORD input = 0;
        DWORD output = 0;
        UINT inputCodePage = 0;
        UINT outputCodePage = 0;
    };
    // False when these handles are no console.
    virtual bool modes(Modes& out) = 0;
    virtual bool setInputMode(DWORD mode) = 0;
    virtual bool setOutputMode(DWORD mode) = 0;
    virtual void setCodePages(UINT input, UINT output) = 0;

    // The screen buffer: its size, and the part of it the window shows.
    virtual bool screen(CONSOLE_SCREEN_BUFFER_INFO& out) = 0;
    // Cells from a block of size columns by rows into the region of the buffer.
    virtual void writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT region) = 0;
    // Text as a teletype writes it, at the cursor; escape sequences too, where
    // the console takes them.
    virtual void writeText(std::wstring_view text) = 0;
    virtual void setCursorPosition(COORD at) = 0;
    virtual bool cursorInfo(CONSOLE_CURSOR_INFO& out) = 0;
    virtual void setCursorInfo(const CONSOLE_CURSOR_INFO& info) = 0;

    enum class Ready { Input, Wake, Timeout };
    // Blocks until input is waiting, the wake event is set, or timeoutMs
    // pass (INFINITE: never).
    virtual Ready wait(HANDLE wake, DWORD timeoutMs) = 0;
    // The input records waiting, at most count of them, into got; never
    // blocks.  False when the console is gone.
    virtual bool readInput(INPUT_RECORD* records, DWORD count, DWORD& got) = 0;
    virtual void flushInput() = 0;

    // Ctrl+Break, Ctrl+C sent by another program, closing the window, the
    // end of the session: the handler runs on a thread of the system's.
    virtual void setControlHandler(PHANDLER_ROUTINE handler, bool add) = 0;
};

// The process's own console, through its standard input and output.
class Win32Console : public ConsoleDevice {
public:
    Win32Console(HANDLE input, HANDLE output) : input_(input), output_(output) {}

    bool modes(Modes& out) override;
    bool setInputMode(DWORD mode) override;
    bool setOutputMode(DWORD mode) override;
    void setCodePages(UINT input, UINT output) override;
    bool screen(CONSOLE_SCREEN_BUFFER_INFO& out) override;
    void writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT region) override;
    void writeText(std::wstring_view text) override;
    void setCursorPosition(COORD at) override;
    bool cursorInfo(CONSOLE_CURSOR_INFO& out) override;
    void setCursorInfo(const CONSOLE_CURSOR_INFO& info) override;
    Ready wait(HANDLE wake, DWORD timeoutMs) override;
    bool readInput(INPUT_RECORD* records, DWORD count, DWORD& got) override;
    void flushInput() override;
    void setControlHandler(PHANDLER_ROUTINE handler, bool add) override;

private:
    HANDLE input_;
    HANDLE output_;
};

}  // namespace erkp::platform
