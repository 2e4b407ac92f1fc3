// The entry frame and the pieces of the entry form that the create and
// add-entries commands share.
#pragma once

#include <string_view>

#include "program/state.h"

namespace erkp::lists {

// A line of an entry holds at most this many characters.
inline constexpr std::size_t kLineLimit = 66;

// A typed line the list file can hold: at most 66 characters and no double
// quote, which the file format has no way to store.
bool acceptableLine(std::string_view line);

// The blue two-row box with its green bars and shadow, top row r.
void drawEntryFrame(console::Console& con, int top);

// The entry frame at row 8, leaving 15 on 2 set for the typed lines.
void drawEntryForm(ProgramState& state);

// Row 9 drawn afresh after a refused second line; the first line stays.
void repaintSecondLine(console::Console& con);

// " Another entry [Y/N]? ": true for Y, false for N; any other key beeps and asks again.
bool anotherEntry(console::Console& con);

// Clears rows 11 and 12, where the question stood.
void clearQuestion(console::Console& con);

}  // namespace erkp::lists
