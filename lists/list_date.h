// Choosing the day a list command works on: the list date loop, its prompt,
// and the list code and file name made from the typed date.
#pragma once

#include <string>
#include <string_view>

#include "program/state.h"

namespace erkp::lists {

// Characters 1-2, 4-5 and 7-8 of the list date text: MMDDYY for MM/DD/YY,
// fewer characters for a shorter text.  Nothing is checked.
std::string listCodeOf(std::string_view listDateText);

// "TD" + list code + ".DAT".
std::string listFileNameOf(std::string_view listCode);

// The last two digits of the year in today's code MMDDYY, as a number.
double currentYearOf(std::string_view todaysCode);

// Month 1 to 12, day 1 to 31, and the current year or the next, each read
// from its pair of the list code by its numeric value.
bool dateCheck(std::string_view listCode, double currentYear);

// Draws the prompt below the list screen header, reads the list date with
// line input and sets the list date text, list code, current year and list
// file name.  It checks nothing.
void listDatePrompt(ProgramState& state);

// Header, prompt and date check until a date passes; a refused date beeps and
// everything is drawn again.  The only way out is an accepted date (or the
// end of the program from line input).
void listDateLoop(ProgramState& state);

}  // namespace erkp::lists
