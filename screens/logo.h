#pragma once

#include <string>
#include <string_view>

#include "program/state.h"

namespace erkp::screens {

// Draws the maker's 12-row logo from row 5 in the current colours, blanks included.
void drawLogo(ProgramState& state);

// The text preceded by blanks that centre it on an 80-column row: (80 - length) / 2
// of them, a half going to the even neighbour.  A text of 79 or more is returned as it is.
std::string centred(std::string_view text);

}  // namespace erkp::screens
