/*
 * Carries out the ConsoleDevice calls on the two handles given at construction, which it does not
 * close. Input takes two steps: wait blocks until something happens, and readInput then fetches
 * what is there without blocking. Screen, text and cursor calls go to the output handle.
 */
#include "platform/windows/console.h"

namespace erkp::platform {

// out counts only when this returns true: if the output handle fails, the input mode is already
// filled in.
bool Win32Console::modes(Modes& out) {
    if (!::GetConsoleMode(input_, &out.input) || !::GetConsoleMode(output_, &out.output)) return false;
    out.inputCodePage = ::GetConsoleCP();
    out.outputCodePage = ::GetConsoleOutputCP();
    return true;
}

bool Win32Console::setInputMode(DWORD mode) { return ::SetConsoleMode(input_, mode) != 0; }

bool Win32Console::setOutputMode(DWORD mode) { return ::SetConsoleMode(output_, mode) != 0; }

// A code page of 0, the value Modes starts with, leaves the current one as it is.
void Win32Console::setCodePages(UINT input, UINT output) {
    if (input != 0) ::SetConsoleCP(input);
    if (output != 0) ::SetConsoleOutputCP(output);
}

bool Win32Console::screen(CONSOLE_SCREEN_BUFFER_INFO& out) { return ::GetConsoleScreenBufferInfo(output_, &out) != 0; }

// The system writes the rectangle it really used back into region; that is this method's own copy,
// so the caller does not see any clipping.
void Win32Console::writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT region) {
    ::WriteConsoleOutputW(output_, cells, size, COORD{0, 0}, &region);
}

void Win32Console::writeText(std::wstring_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!::WriteConsoleW(output_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
            return;  // the console is gone; nothing more to do
        // One call may take only part of the text, so the rest goes round again.
        text.remove_prefix(written);
    }
}

void Win32Console::setCursorPosition(COORD at) { ::SetConsoleCursorPosition(output_, at); }

bool Win32Console::cursorInfo(CONSOLE_CURSOR_INFO& out) { return ::GetConsoleCursorInfo(output_, &out) != 0; }

void Win32Console::setCursorInfo(const CONSOLE_CURSOR_INFO& info) { ::SetConsoleCursorInfo(output_, &info); }

ConsoleDevice::Ready Win32Console::wait(HANDLE wake, DWORD timeoutMs) {
    HANDLE handles[] = {input_, wake};
    // With both handles signalled the lower index wins, so input is reported before the wake
    // event.
    switch (::WaitForMultipleObjects(2, handles, FALSE, timeoutMs)) {
        case WAIT_OBJECT_0: return Ready::Input;
        case WAIT_OBJECT_0 + 1: return Ready::Wake;
        case WAIT_TIMEOUT: return Ready::Timeout;
        default: return Ready::Input;  // reading tells what went wrong
    }
}

bool Win32Console::readInput(INPUT_RECORD* records, DWORD count, DWORD& got) {
    got = 0;
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(input_, &waiting)) return false;
    // ReadConsoleInputW would block on an empty buffer, so no events counts as success with got at
    // 0.
    if (waiting == 0) return true;
    return ::ReadConsoleInputW(input_, records, waiting < count ? waiting : count, &got) != 0;
}

void Win32Console::flushInput() { ::FlushConsoleInputBuffer(input_); }

void Win32Console::setControlHandler(PHANDLER_ROUTINE handler, bool add) {
    ::SetConsoleCtrlHandler(handler, add ? TRUE : FALSE);
}

}  // namespace erkp::platform
