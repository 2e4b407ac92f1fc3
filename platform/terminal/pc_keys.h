// What the PC keyboard's BIOS gives for the keys that have no character of
// their own, with the modifiers held: shared by the terminal's key decoder
// and the Windows console's key reader.
#pragma once

#include <array>
#include <cstdint>

#include "platform/key.h"

namespace erkp::platform::pc {

// Modifiers held with a key.
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// Scan codes of the letter keys, a to z: Alt with a letter gives code 0 and these.
inline constexpr std::array<std::uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

enum class Nav : std::uint8_t { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

// The cursor block.  The BIOS the program reads drops what the original PC
// keyboard lacked (Alt with these keys, Ctrl+Up, Ctrl+Ins ...) and gives
// PgUp and PgDn no character, so those are silent.
Key navKey(Nav key, int mods);

// F1 to F12; with several modifiers Alt wins over Ctrl, and Ctrl over Shift,
// as in the BIOS.
Key functionKey(int n, int mods);

// Alt with the key of this character: a letter gives its scan code, a digit
// is silent with its own, anything else is silent.
Key altKey(std::uint8_t character);

}  // namespace erkp::platform::pc
