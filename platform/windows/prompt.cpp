#include "platform/windows/prompt.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/windows/text.h"

namespace erkp::platform {

namespace {

// Text with its line ends as Windows writes them, CR LF, to the console and
// to files alike.
bool writeTo(HANDLE handle, std::string_view utf8) {
    std::string text;
    for (const char c : utf8) {
        if (c == '\n') text += '\r';
        text += c;
    }
    DWORD mode = 0, written = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = wideOfUtf8(text);
        return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
               written == wide.size();
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        if (!::WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

// Bytes that are no UTF-8 were typed in the console's code page (or, with
// no console, the OEM one that cmd.exe's own programs write).
std::string utf8OfTyped(const std::string& bytes) {
    if (isUtf8(bytes)) return bytes;
    const UINT page = ::GetConsoleCP() != 0 ? ::GetConsoleCP() : CP_OEMCP;
    const int n = ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return utf8OfWide(wide);
}

}  // namespace

void writeErrorLine(std::string_view utf8) {
    writeTo(::GetStdHandle(STD_ERROR_HANDLE), std::string(utf8) + "\n");
}

std::optional<std::string> WindowsPrompt::ask(std::string_view question) {
    writeTo(output_, question);
    DWORD mode = 0;
    return ::GetConsoleMode(input_, &mode) ? consoleLine() : fileLine();
}

bool WindowsPrompt::say(std::string_view text) { return writeTo(output_, text); }

// The console's own line editing, echo and Ctrl+C, whatever modes it was
// left in; Ctrl+Z at the start of a line is the end of input, as for every
// console program.
std::optional<std::string> WindowsPrompt::consoleLine() {
    DWORD mode = 0;
    ::GetConsoleMode(input_, &mode);
    ::SetConsoleMode(input_, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    std::wstring line;
    bool ended = false;
    for (bool whole = false; !whole;) {
        wchar_t chunk[256];
        DWORD got = 0;
        if (!::ReadConsoleW(input_, chunk, 256, &got, nullptr) || got == 0) {
            ended = true;
            break;
        }
        std::wstring_view read(chunk, got);
        const std::size_t end = read.find(L'\n');
        whole = end != std::wstring_view::npos;
        line.append(read.substr(0, end).substr(0, kLongestAnswer - std::min(line.size(), kLongestAnswer)));
    }
    ::SetConsoleMode(input_, mode);
    if (line.empty() && ended) return std::nullopt;
    if (!line.empty() && line.front() == L'\x1a') return std::nullopt;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return utf8OfWide(line);
}

// A byte at a time, so that nothing past the line is taken from a pipe that
// holds the next answer too.
std::optional<std::string> WindowsPrompt::fileLine() {
    std::string bytes;
    bool any = false;
    for (char c;;) {
        DWORD got = 0;
        if (!::ReadFile(input_, &c, 1, &got, nullptr) || got == 0) break;
        any = true;
        if (c == '\n') break;
        if (bytes.size() < kLongestAnswer) bytes.push_back(c);
    }
    // With no echo, what follows would stand on the question's line.
    writeTo(output_, "\n");
    if (!any) return std::nullopt;
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return utf8OfTyped(bytes);
}

}  // namespace erkp::platform
