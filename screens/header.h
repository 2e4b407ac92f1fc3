#pragma once

#include "program/state.h"

namespace erkp::screens {

// Clears the screen to light grey and draws the title with today's date and
// the current time in rows 1 to 3.  Leaves 0 on 7 set and the cursor at row 4,
// column 1.
void drawListHeader(ProgramState& state);

}  // namespace erkp::screens
