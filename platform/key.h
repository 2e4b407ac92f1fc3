// One key press as the PC keyboard reported it.
#pragma once

#include <cstdint>

namespace erkp::platform {

struct Key {
    enum class Kind : std::uint8_t {
        Character,  // code: the character code (Enter 13, Esc 27, Ctrl+letter its control code)
        Extended,   // code: the scan code of a key that has no character (F1, arrows, Alt+letter)
        Silent,     // a key with no character that the BIOS drops (PgUp, Shift+Tab, Alt+digit)
        Break,      // Ctrl+Break
        Unmappable, // typed text that code page 437 cannot hold
    };

    Kind kind = Kind::Character;
    std::uint8_t code = 0;

    static constexpr Key character(std::uint8_t c) { return {Kind::Character, c}; }
    static constexpr Key extended(std::uint8_t scan) { return {Kind::Extended, scan}; }
    static constexpr Key silent(std::uint8_t scan = 0) { return {Kind::Silent, scan}; }
    static constexpr Key ctrlBreak() { return {Kind::Break, 0}; }
    static constexpr Key unmappable() { return {Kind::Unmappable, 0}; }

    friend bool operator==(const Key&, const Key&) = default;
};

// PC scan codes of the keys the program treats specially.
namespace scan {
inline constexpr std::uint8_t F1 = 59, F10 = 68, F11 = 133, F12 = 134;
inline constexpr std::uint8_t ShiftF1 = 84, CtrlF1 = 94, AltF1 = 104;
inline constexpr std::uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79,
                              Down = 80, PgDn = 81, Ins = 82, Del = 83;
inline constexpr std::uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118,
                              CtrlHome = 119, CtrlPgUp = 132, ShiftTab = 15;
}  // namespace scan

}  // namespace erkp::platform
