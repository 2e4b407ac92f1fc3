// Texts as the Windows calls take them: UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace erkp::platform {

// A code page 437 text (a file name) in UTF-16.
std::wstring wideOfCp437(std::string_view cp437);

std::wstring wideOfUtf8(std::string_view utf8);
std::string utf8OfWide(std::wstring_view wide);

// The value of an environment variable; empty when unset.
std::wstring environmentValue(const wchar_t* name);

}  // namespace erkp::platform
