#include "platform/windows/console_keys.h"

#include "platform/cp437.h"
#include "platform/terminal/pc_keys.h"

namespace erkp::platform {

namespace {

using namespace console_state;

// The virtual-key codes the reader tells apart.
namespace vk {
constexpr std::uint16_t Tab = 0x09, Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13, Capital = 0x14,
                        Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27,
                        Down = 0x28, Insert = 0x2D, Delete = 0x2E, Digit0 = 0x30, Digit2 = 0x32, Digit9 = 0x39,
                        LetterA = 0x41, LetterZ = 0x5A, LeftWin = 0x5B, RightWin = 0x5C, Apps = 0x5D,
                        Numpad0 = 0x60, Numpad9 = 0x69, F1 = 0x70, F12 = 0x7B, NumLock = 0x90, Scroll = 0x91,
                        LeftShift = 0xA0, RightMenu = 0xA5;
}  // namespace vk

std::optional<pc::Nav> navOf(std::uint16_t key) {
    switch (key) {
        case vk::Up: return pc::Nav::Up;
        case vk::Down: return pc::Nav::Down;
        case vk::Left: return pc::Nav::Left;
        case vk::Right: return pc::Nav::Right;
        case vk::Home: return pc::Nav::Home;
        case vk::End: return pc::Nav::End;
        case vk::Prior: return pc::Nav::PgUp;
        case vk::Next: return pc::Nav::PgDn;
        case vk::Insert: return pc::Nav::Ins;
        case vk::Delete: return pc::Nav::Del;
        default: return std::nullopt;
    }
}

bool isModifierOrLock(std::uint16_t key) {
    return key == vk::Shift || key == vk::Control || key == vk::Menu || key == vk::Capital || key == vk::Pause ||
           key == vk::NumLock || key == vk::Scroll || key == vk::LeftWin || key == vk::RightWin ||
           key == vk::Apps || (key >= vk::LeftShift && key <= vk::RightMenu);
}

}  // namespace

std::optional<Key> pcKeyOf(const ConsoleKeyEvent& event) {
    const std::uint32_t state = event.controlState;
    // Windows reports AltGr as right Alt with left Ctrl: a key of the layout
    // that types a character, not an Alt key.
    const bool altGr = (state & kRightAlt) && (state & kLeftCtrl);
    int mods = 0;
    if (state & kShift) mods |= pc::kShift;
    if (state & (kLeftCtrl | kRightCtrl)) mods |= pc::kCtrl;
    if (state & (kLeftAlt | kRightAlt)) mods |= pc::kAlt;
    const bool alt = (mods & pc::kAlt) && !altGr;

    if (!event.down) {
        // A character typed as Alt and its code on the keypad arrives with the
        // release of Alt, as the BIOS gives it.
        if (event.virtualKey == vk::Menu && event.character != 0) {
            auto code = cp437Of(event.character);
            return code ? Key::character(*code) : Key::unmappable();
        }
        return std::nullopt;
    }
    const std::uint16_t key = event.virtualKey;
    if (isModifierOrLock(key)) return std::nullopt;

    // The keypad while Alt is held: the digits of a character code.
    const bool keypad = (key >= vk::Numpad0 && key <= vk::Numpad9) || (navOf(key) && !(state & kEnhanced));
    if (alt && keypad) return std::nullopt;

    if (auto nav = navOf(key); nav && event.character == 0) return pc::navKey(*nav, alt ? mods : mods & ~pc::kAlt);
    if (key >= vk::F1 && key <= vk::F12) return pc::functionKey(key - vk::F1 + 1, mods);
    if (key == vk::Tab && (mods & (pc::kShift | pc::kCtrl | pc::kAlt)))
        return (mods & pc::kShift) && !(mods & (pc::kCtrl | pc::kAlt)) ? Key::silent(scan::ShiftTab) : Key::silent();
    if (alt) {
        if (key >= vk::LetterA && key <= vk::LetterZ) return Key::extended(pc::kLetterScan[key - vk::LetterA]);
        if (key >= vk::Digit0 && key <= vk::Digit9) return pc::altKey(static_cast<std::uint8_t>('0' + (key - vk::Digit0)));
        return Key::silent();
    }

    const char16_t ch = event.character;
    if (ch == 0) {
        // Ctrl+@ (Ctrl+2), the one character key whose code is 0.
        if ((mods & pc::kCtrl) && key == vk::Digit2) return Key::extended(3);
        return std::nullopt;  // a dead key, or a key the PC lacks
    }
    // A character beyond the Basic Multilingual Plane comes in two halves;
    // the code page has none of them, and the second half refuses it once.
    if (ch >= 0xD800 && ch <= 0xDBFF) return std::nullopt;
    if (ch >= 0xDC00 && ch <= 0xDFFF) return Key::unmappable();
    if (ch < 32 || ch == 127) return Key::character(static_cast<std::uint8_t>(ch));
    auto code = cp437Of(ch);
    return code ? Key::character(*code) : Key::unmappable();
}

}  // namespace erkp::platform
