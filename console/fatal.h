// The end of the program when a failure is not caught, and the end prompt
// that Ctrl+Break in line input shares with it.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"

namespace erkp::console {

// The name the report gives the program's one module.
inline constexpr std::string_view kModuleName = "ERKP";

// " in line 1000 of module ERKP     at address 0C4F:2E1A", or with
// "No line number in " when the failing step lies in no section.
std::string failureLocation(std::optional<int> section, int failureNumber);

// Writes the message and its location below the cursor, then the end
// prompt; the program ends with the failure number as its exit status.
[[noreturn]] void fatalErrorReport(Console& console, int failureNumber, std::optional<int> section);

// A new line, "Hit any key to return to system", one key, a new line, and
// the end of the program with this exit status (0 for *Break*, the user's
// own choice).
[[noreturn]] void endPrompt(Console& console, int status = 0);

}  // namespace erkp::console
