// Text functions the screens and the date check rely on.  Texts are strings
// of code page 437 bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace erkp::console {

// Characters p to p + n - 1 (p from 1); fewer when the text ends earlier,
// the empty text when p lies beyond its end.
std::string_view piece(std::string_view text, std::size_t p, std::size_t n);

// Only the letters a to z change.
using platform::upperCase;

// n copies of one character code.
std::string copies(std::size_t n, unsigned char code);
std::string character(unsigned char code);

// The numeric value of a text: the longest start that reads as a decimal
// number (sign, digits, point, fraction; blanks, tabs and line ends skipped
// before and inside it), or &H hex, &O or & octal.  0 when there is none.
double numericValue(std::string_view text);

// The decimal text of a whole number without the blank a positive number
// would get in front: 3 gives "3", -3 gives "-3".
std::string numberText(long number);

}  // namespace erkp::console
