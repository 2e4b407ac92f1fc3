// The program sections a fatal error report names.  A section begins at the
// step that sets it and lasts until the next one begins; shared routines set
// their own for as long as they run (SectionScope).
#pragma once

namespace erkp::section {

inline constexpr int kLogoScreen = 5;
inline constexpr int kLogoWait = 6;
inline constexpr int kTitleScreen = 10;
inline constexpr int kTitleWait = 20;
inline constexpr int kOwnerScreen = 25;
inline constexpr int kOwnerWait = 26;
inline constexpr int kMainMenu = 30;

inline constexpr int kCreate = 100;
inline constexpr int kCreateForm = 110;
inline constexpr int kCreateFirstLine = 120;
inline constexpr int kCreateSecondLine = 130;
inline constexpr int kCreateQuestion = 140;
inline constexpr int kCreateSave = 150;

inline constexpr int kView = 1000;
inline constexpr int kViewMoreWait = 1010;
inline constexpr int kViewEndWait = 1020;

inline constexpr int kPrint = 2000;
inline constexpr int kPrintReadyWait = 2010;
inline constexpr int kPrintDoneWait = 2020;

inline constexpr int kAdd = 3000;
inline constexpr int kAddForm = 3010;
inline constexpr int kAddSecondLine = 3020;
inline constexpr int kAddQuestion = 3030;

inline constexpr int kExitThanksWait = 70;
inline constexpr int kExitFarewellWait = 80;

// The list screen header, the entry form, the list date prompt, the view
// page and the printer-not-ready recovery up to its key wait.
inline constexpr int kSharedScreens = 80;
// The rest of that recovery, the exit's recoveries, the logo routine and the
// program's final step.
inline constexpr int kRecoveries = 2001;

}  // namespace erkp::section
