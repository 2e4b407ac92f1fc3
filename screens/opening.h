#pragma once

#include "program/state.h"

namespace erkp::screens {

// The notice line of the title screen begins with these words (19 characters, ending in a comma).
inline constexpr std::string_view kNoticeWords = "Copyright (c) 1993,";

// The logo, title and owner screens, each ending with a key wait.
void openingScreens(ProgramState& state);

}  // namespace erkp::screens
