/*
 * Maps a key and its held modifiers to the PC key code the program reads, by fixed tables and
 * offsets. The functions keep no state, so each answer depends on the arguments alone. Where
 * modifiers are combined, the order of the tests decides which one counts.
 */
#include "platform/terminal/pc_keys.h"

namespace erkp::platform::pc {

Key navKey(Nav key, int mods) {
    // Tested first, so Ctrl+Alt+Left is silent too, though Ctrl+Left has a code.
    if (mods & kAlt) return Key::silent();
    if (mods & kCtrl) {
        switch (key) {
            case Nav::Left: return Key::extended(scan::CtrlLeft);
            case Nav::Right: return Key::extended(scan::CtrlRight);
            case Nav::Home: return Key::extended(scan::CtrlHome);
            case Nav::End: return Key::extended(scan::CtrlEnd);
            case Nav::PgDn: return Key::extended(scan::CtrlPgDn);
            case Nav::PgUp: return Key::silent(scan::CtrlPgUp);
            default: return Key::silent();
        }
    }
    // Shift is not looked at: Shift+Home gives the same key as Home.
    switch (key) {
        case Nav::Up: return Key::extended(scan::Up);
        case Nav::Down: return Key::extended(scan::Down);
        case Nav::Left: return Key::extended(scan::Left);
        case Nav::Right: return Key::extended(scan::Right);
        case Nav::Home: return Key::extended(scan::Home);
        case Nav::End: return Key::extended(scan::End);
        case Nav::PgUp: return Key::silent(scan::PgUp);
        case Nav::PgDn: return Key::silent(scan::PgDn);
        case Nav::Ins: return Key::extended(scan::Ins);
        case Nav::Del: return Key::extended(scan::Del);
    }
    return Key::silent();
}

// n must be 1 to 12, as nothing here checks it. F1 to F10 run on from a base code for each
// modifier, so Ctrl+F3 is scan::CtrlF1 + 2.
Key functionKey(int n, int mods) {
    const int k = n - 1;
    if (n <= 10) {
        if (mods & kAlt) return Key::extended(static_cast<std::uint8_t>(scan::AltF1 + k));
        if (mods & kCtrl) return Key::extended(static_cast<std::uint8_t>(scan::CtrlF1 + k));
        if (mods & kShift) return Key::extended(static_cast<std::uint8_t>(scan::ShiftF1 + k));
        return Key::extended(static_cast<std::uint8_t>(scan::F1 + k));
    }
    // 0 for F11 and 1 for F12, so Ctrl+F12 gives 137 + 1 = 138.
    const int eleven = n - 11;  // F11 and F12 sit apart, after 132
    if (mods & kAlt) return Key::extended(static_cast<std::uint8_t>(139 + eleven));
    if (mods & kCtrl) return Key::extended(static_cast<std::uint8_t>(137 + eleven));
    if (mods & kShift) return Key::extended(static_cast<std::uint8_t>(135 + eleven));
    return Key::extended(static_cast<std::uint8_t>(scan::F11 + eleven));
}

// Both cases of a letter give one code: 'c' and 'C' take entry 2 of the table, 46.
Key altKey(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return Key::extended(kLetterScan[byte - 'a']);
    if (byte >= 'A' && byte <= 'Z') return Key::extended(kLetterScan[byte - 'A']);
    if (byte >= '1' && byte <= '9') return Key::silent(static_cast<std::uint8_t>(120 + (byte - '1')));
    // Zero follows nine here, as on the keyboard's top row: '1' gives 120, '9' 128 and '0' 129.
    if (byte == '0') return Key::silent(129);
    return Key::silent();
}

}  // namespace erkp::platform::pc
