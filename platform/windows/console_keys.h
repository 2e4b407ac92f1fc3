// The PC keys of the Windows console's key events.
//
// A key event of the console carries the key's virtual-key code, its scan
// code, the character it typed in the keyboard's layout (UTF-16) and the
// modifiers held.  Keys without a character (the function keys, the cursor
// block) become the PC's two-character keys, with the BIOS's codes for the
// modifiers; a typed character becomes its code page 437 code, or a key the
// code page cannot hold.  Pure, so it builds and is tested on every host.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/key.h"

namespace erkp::platform {

// The fields of the console's KEY_EVENT_RECORD, with its constants, so that
// nothing here needs the Windows headers.
struct ConsoleKeyEvent {
    bool down = true;
    std::uint16_t virtualKey = 0;
    std::uint16_t scanCode = 0;
    char16_t character = 0;
    std::uint32_t controlState = 0;
};

namespace console_state {
inline constexpr std::uint32_t kRightAlt = 0x1, kLeftAlt = 0x2, kRightCtrl = 0x4, kLeftCtrl = 0x8,
                               kShift = 0x10, kEnhanced = 0x100;
}

// The key one event gives, if any: key releases, the modifiers alone and
// keys the PC lacks give none.
std::optional<Key> pcKeyOf(const ConsoleKeyEvent& event);

}  // namespace erkp::platform
