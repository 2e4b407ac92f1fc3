/*
 * Shows the logo, title and owner screens in turn, each held until a key is pressed. Each screen
 * sets its drawing section first and its wait section just before keyWait(), so that a fatal error
 * report can tell a failure in drawing from one in waiting. The names shown come from the program
 * state and must be filled in before openingScreens() is called.
 */
#include "screens/opening.h"

#include "program/sections.h"
#include "console/text.h"
#include "screens/header.h"
#include "screens/logo.h"

namespace erkp::screens {

using console::Colours;
using console::kShadow;

namespace {

// Stops the build if the notice words change length or lose their final comma; the title screen
// puts a blank and the maker's name straight after them.
static_assert(kNoticeWords.size() == 19 && kNoticeWords.back() == ',');

constexpr Colours kOnBlue{15, 1};
constexpr Colours kOnGreen{15, 2};
constexpr std::string_view kPressAnyKey = " Press Any Key to Continue... ";

void logoScreen(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kLogoScreen;
    con.clear();  // still in the colours of program start, 7 on 0
    con.setColour({9, 0});
    drawLogo(state);
    con.setColour({10, 0});
    con.locate(18, 1);
    con.print(centred(state.makerName + " Presents..."));
    con.locate(22, 1);
    con.setColour({31, 1});
    con.print("Press any key to continue...");
    con.setColour({3, 0});
    state.section = section::kLogoWait;
    con.keyWait();
}

void titleScreen(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kTitleScreen;
    con.setColour(kShadow);
    con.clear();
    con.label(9, 30, {15, 4}, " ERRANDKEEPER TODAY ");
    con.label(11, 34, {15, 6}, " Version 1.1 ");
    con.label(13, 8, kOnBlue, " An electronic way to remind you of what needs to be done today. ");
    con.label(15, 12, kOnGreen, " " + std::string(kNoticeWords) + " " + state.makerName + " ");
    con.label(22, 2, {15, 5}, kPressAnyKey);
    state.section = section::kTitleWait;
    con.keyWait();
}

// A blue bar with a caption, a green field inside it and its shadow; the
// value is printed over the field and may run past it.
void ownerBar(console::Console& con, int row, int column, std::string_view caption, int width,
              int fieldColumn, int fieldWidth, std::string_view value) {
    con.locate(row, column);
    con.setColour(kOnBlue);
    con.write(caption);
    // The caption must not be longer than width, or the unsigned difference wraps. The 21
    // characters of the first caption leave 34 blanks in its bar of 55.
    con.print(console::copies(static_cast<std::size_t>(width) - caption.size(), ' '));
    con.bar(row, fieldColumn, kOnGreen, fieldWidth);
    con.shadow(row, column, width);
    // The value goes on last, over the field, and starts one cell in: a field at column 35 with 32
    // cells has 31 left for the name.
    con.locate(row, fieldColumn + 1);
    con.setColour(kOnGreen);
    con.print(value);
}

void ownerScreen(ProgramState& state) {
    console::Console& con = state.console;
    state.section = section::kOwnerScreen;
    // This comes first because it clears the screen. It sets a section of its own while it runs
    // and puts kOwnerScreen back on a normal return, so the labels below are reported under that
    // one.
    drawListHeader(state);
    con.label(7, 4, {15, 6}, " Vantrel Quoinware Trade Group, Inc. has designed this program to be... ");
    ownerBar(con, 10, 13, " Exclusively used by ", 55, 35, 32, state.ownerName);
    ownerBar(con, 12, 12, " Of ", 57, 16, 52, state.ownerCompany);
    con.label(22, 2, {15, 5}, kPressAnyKey);
    state.section = section::kOwnerWait;
    con.keyWait();
}

}  // namespace

void openingScreens(ProgramState& state) {
    logoScreen(state);
    titleScreen(state);
    ownerScreen(state);
}

}  // namespace erkp::screens
