// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace erkp::platform {

// The glyph the PC showed for a code, control codes 1-31 and 127 included;
// code 0 shows as a blank.
char32_t unicodeOf(std::uint8_t code);

// The code of a character typed or written in Unicode, for codes 32 and up.
std::optional<std::uint8_t> cp437Of(char32_t ch);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t ch);

// The character of a UTF-8 text that begins at `at`, which moves past it;
// none where the bytes there are not UTF-8 (a stray byte, a form cut short
// or overlong, a surrogate), and `at` then moves past the first of them.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at);
bool isUtf8(std::string_view text);

// Conversions of whole texts.  fromUtf8 maps a character outside the code
// page to '?'.
std::string toUtf8(std::string_view cp437);
std::string fromUtf8(std::string_view utf8);

// Upper case as DOS makes it: only the letters a to z change; the code
// page's accented letters keep their case.
std::string upperCase(std::string_view text);

}  // namespace erkp::platform
