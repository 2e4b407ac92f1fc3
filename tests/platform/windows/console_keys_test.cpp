// The Windows console's key events to PC keys: characters in any layout,
// the keys without a character, the modifiers, and events that are no key.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "platform/windows/console_keys.h"

namespace erkp::platform {

// Declared outside the unnamed namespace so that it names the function defined in the other test
// file, and so that GoogleTest finds it beside Key when a comparison fails.
void PrintTo(const Key& key, std::ostream* os);  // in key_decoder_test.cpp

namespace {

using namespace console_state;

// Virtual-key codes by value, as this test does not include windows.h. Letters and digits need no
// constant: their codes equal the ASCII capitals and digits, so the table writes 'A' or '1'.
constexpr std::uint16_t kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkMenu = 0x12, kVkEscape = 0x1B,
                        kVkPrior = 0x21, kVkLeft = 0x25, kVkUp = 0x26, kVkNumpad6 = 0x66, kVkNumpad8 = 0x68,
                        kVkF1 = 0x70, kVkF11 = 0x7A, kVkF12 = 0x7B, kVkOemQuote = 0xDE;

// Builds a key press; the releases in the table are written out with false in front. The third
// field is 0 in every event, so no expected key here rests on it.
ConsoleKeyEvent down(std::uint16_t virtualKey, char16_t character = 0, std::uint32_t state = 0) {
    return {true, virtualKey, 0, character, state};
}

struct Case {
    const char* what;
    ConsoleKeyEvent event;
    // No value means that the event gives no key at all. That differs from Key::silent() and
    // Key::unmappable(), which are keys the caller receives.
    std::optional<Key> key;
};

TEST(ConsoleKeys, EachEventGivesThePcKey) {
    // Order matters where modifiers overlap. AltGr arrives as right Alt with left Ctrl, so that
    // pair has to keep the layout's character, '@', before Alt alone turns a letter into its
    // extended code, as Alt+X into 45. kEnhanced parts the grey arrows from the keypad: grey Up
    // under Alt is a silent key, but keypad Left under Alt gives nothing, because it may be a
    // digit of a character code. That character comes later, with the release of Alt itself, the
    // one release that gives a key.
    const Case cases[] = {
        {"a letter", down('A', u'a'), Key::character('a')},
        {"Shift and a letter", down('A', u'A', kShift), Key::character('A')},
        {"Enter", down(kVkReturn, u'\r'), Key::character(13)},
        {"Ctrl+Enter is line feed", down(kVkReturn, u'\n', kLeftCtrl), Key::character(10)},
        {"Esc", down(kVkEscape, 27), Key::character(27)},
        {"Ctrl+C is a key, not a signal", down('C', 3, kLeftCtrl), Key::character(3)},
        {"Ctrl+Z", down('Z', 26, kRightCtrl), Key::character(26)},
        {"Ctrl+@ has code 0", down('2', 0, kLeftCtrl | kShift), Key::extended(3)},
        {"Tab", down(kVkTab, u'\t'), Key::character(9)},
        {"Shift+Tab", down(kVkTab, u'\t', kShift), Key::silent(scan::ShiftTab)},
        {"F1", down(kVkF1), Key::extended(scan::F1)},
        {"Shift+F1", down(kVkF1, 0, kShift), Key::extended(scan::ShiftF1)},
        {"Ctrl+F1", down(kVkF1, 0, kRightCtrl), Key::extended(scan::CtrlF1)},
        {"Alt+F1", down(kVkF1, 0, kLeftAlt), Key::extended(scan::AltF1)},
        {"F11", down(kVkF11), Key::extended(scan::F11)},
        {"F12", down(kVkF12), Key::extended(scan::F12)},
        {"grey Up", down(kVkUp, 0, kEnhanced), Key::extended(scan::Up)},
        {"keypad Up, Num Lock off", down(kVkUp), Key::extended(scan::Up)},
        {"Ctrl+Left", down(kVkLeft, 0, kEnhanced | kLeftCtrl), Key::extended(scan::CtrlLeft)},
        {"PgUp is silent", down(kVkPrior, 0, kEnhanced), Key::silent(scan::PgUp)},
        {"Alt with an arrow is dropped", down(kVkUp, 0, kEnhanced | kLeftAlt), Key::silent()},
        {"keypad 8, Num Lock on", down(kVkNumpad8, u'8'), Key::character('8')},
        {"Alt+X", down('X', u'x', kLeftAlt), Key::extended(45)},
        {"Alt+N", down('N', 0, kRightAlt), Key::extended(49)},
        {"Alt+1", down('1', u'1', kLeftAlt), Key::silent(120)},
        {"Alt with another key", down(kVkReturn, u'\r', kLeftAlt), Key::silent()},
        {"AltGr types the layout's character", down('Q', u'@', kRightAlt | kLeftCtrl), Key::character('@')},
        {"a letter of the code page", down(kVkOemQuote, u'é'), Key::character(130)},
        {"German sharp s", down(0xDB, u'ß'), Key::character(225)},
        {"a character the code page lacks", down('E', u'€', kRightAlt | kLeftCtrl), Key::unmappable()},
        {"a key release", {false, 'A', 0, u'a', 0}, std::nullopt},
        {"Shift alone", down(kVkShift, 0, kShift), std::nullopt},
        {"a dead key", down(kVkOemQuote, 0), std::nullopt},
        {"Alt+6 on the keypad, while it is typed", down(kVkNumpad6, 0, kLeftAlt), std::nullopt},
        {"keypad Left under Alt, Num Lock off", down(kVkLeft, 0, kLeftAlt), std::nullopt},
        {"the character typed with Alt and the keypad", {false, kVkMenu, 0, u'A', 0}, Key::character('A')},
        {"a box glyph typed with Alt and the keypad", {false, kVkMenu, 0, u'╔', 0}, Key::character(201)},
        {"the first half of a character beyond the code page", down(0, 0xD83D), std::nullopt},
        {"its second half", down(0, 0xDE00), Key::unmappable()},
    };
    // Each event is converted by itself. A character beyond 16 bits comes as two surrogates,
    // 0xD83D and then 0xDE00; only the second gives a key, so the pair counts as one unmappable
    // key and not two.
    for (const Case& c : cases) EXPECT_EQ(pcKeyOf(c.event), c.key) << c.what;
}

}  // namespace
}  // namespace erkp::platform
