/*
 * Turns code page 437 and UTF-8 text into UTF-16, turns UTF-16 back into UTF-8, and reads
 * environment variables into a string that grows until the value fits.
 */
#include "platform/windows/text.h"

#include <windows.h>

#include "platform/cp437.h"

namespace erkp::platform {

std::wstring wideOfCp437(std::string_view cp437) {
    std::wstring wide;
    wide.reserve(cp437.size());
    // Every glyph of the code page lies in the Basic Multilingual Plane.
    for (char c : cp437) wide.push_back(static_cast<wchar_t>(unicodeOf(static_cast<std::uint8_t>(c))));
    return wide;
}

std::wstring wideOfUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call, given no buffer, only counts the UTF-16 units; the second fills a string of
    // that size. The length is passed explicitly, so no terminator is counted.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string utf8OfWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        // A length that fits leaves out the terminator, while one reported for too small a buffer
        // includes it: a value of 300 characters gives 301, then 300 on the next turn.
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

}  // namespace erkp::platform
