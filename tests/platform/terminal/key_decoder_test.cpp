// Terminal bytes to PC keys: the sequences real terminals send, Esc and its
// timeout, UTF-8, and input that is no key at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace erkp::platform {

// The test library finds this by the namespace of Key, so it has to stand outside the unnamed
// namespace below. In there the lookup would miss it and failures would print raw bytes.
void PrintTo(const Key& key, std::ostream* os) {
    // Indexed by the value of the kind, so the names must keep the enum's order, and a new kind
    // needs a name here or the index runs past the end. The code is printed as a number because a
    // byte would come out as a character.
    static const char* const kinds[] = {"character", "extended", "silent", "break", "unmappable"};
    *os << kinds[static_cast<int>(key.kind)] << '(' << int(key.code) << ')';
}

namespace {

using Keys = std::vector<Key>;

// One byte may give no key, one or several: the a after a lone \xc3 gives both the unmappable key
// and the letter. Hence the inner loop. Bytes still held stay in the decoder for the next call.
Keys feed(KeyDecoder& decoder, std::string_view bytes) {
    Keys keys;
    for (char c : bytes)
        for (Key k : decoder.feed(static_cast<std::uint8_t>(c))) keys.push_back(k);
    return keys;
}

// Plays the passing of the Esc timeout without waiting, so the tests don't depend on a clock.
Keys settle(KeyDecoder& decoder) {
    Keys keys;
    for (Key k : decoder.timeout()) keys.push_back(k);
    return keys;
}

// The bytes of one read, then no more within the Esc timeout.
Keys decode(std::string_view bytes) {
    KeyDecoder decoder;
    Keys keys = feed(decoder, bytes);
    // Without this step a lone Esc, Esc O or a cut UTF-8 character would stay held and be missing
    // from the result.
    Keys rest = settle(decoder);
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

Key ext(int scan) { return Key::extended(static_cast<std::uint8_t>(scan)); }
Key chr(int code) { return Key::character(static_cast<std::uint8_t>(code)); }
// A silent key is still a key in the result, unlike junk, which leaves the list empty. Scan code 0
// is used for combinations that the PC has no code for, such as Ctrl+Up.
Key quiet(int scan = 0) { return Key::silent(static_cast<std::uint8_t>(scan)); }

struct Case {
    const char* what;
    // A view made from a plain literal ends at the first zero byte, so the Ctrl+@ entry has to
    // give its length of 1; otherwise it would test empty input.
    std::string_view bytes;
    Key key;
};

// clang-format off
const Case kSequences[] = {
    // xterm, VTE, Konsole; tmux and screen send the same
    {"F1 (SS3)", "\x1bOP", ext(59)},            {"F2", "\x1bOQ", ext(60)},
    {"F3", "\x1bOR", ext(61)},                  {"F4", "\x1bOS", ext(62)},
    {"F5", "\x1b[15~", ext(63)},                {"F6", "\x1b[17~", ext(64)},
    {"F7", "\x1b[18~", ext(65)},                {"F8", "\x1b[19~", ext(66)},
    {"F9", "\x1b[20~", ext(67)},                {"F10", "\x1b[21~", ext(68)},
    {"F11", "\x1b[23~", ext(133)},              {"F12", "\x1b[24~", ext(134)},
    {"Shift+F1", "\x1b[1;2P", ext(84)},         {"Shift+F5", "\x1b[15;2~", ext(88)},
    {"Shift+F12", "\x1b[24;2~", ext(136)},      {"Ctrl+F2", "\x1b[1;5Q", ext(95)},
    {"Ctrl+F10", "\x1b[21;5~", ext(103)},       {"Ctrl+F11", "\x1b[23;5~", ext(137)},
    {"Alt+F1", "\x1b[1;3P", ext(104)},          {"Alt+F12", "\x1b[24;3~", ext(140)},
    {"Ctrl+Alt+F4: Alt wins", "\x1b[1;7S", ext(107)},
    {"Ctrl+Shift+F6: Ctrl wins", "\x1b[17;6~", ext(99)},
    {"old Konsole Shift+F1", "\x1bO2P", ext(84)},
    {"Up", "\x1b[A", ext(72)},                  {"Down", "\x1b[B", ext(80)},
    {"Right", "\x1b[C", ext(77)},               {"Left", "\x1b[D", ext(75)},
    {"Up, application mode", "\x1bOA", ext(72)},{"Left, application mode", "\x1bOD", ext(75)},
    {"Shift+Up is Up", "\x1b[1;2A", ext(72)},
    {"Home", "\x1b[H", ext(71)},                {"End", "\x1b[F", ext(79)},
    {"Home, application mode", "\x1bOH", ext(71)}, {"End, application mode", "\x1bOF", ext(79)},
    {"Home, VT220", "\x1b[1~", ext(71)},        {"End, VT220", "\x1b[4~", ext(79)},
    {"Ins", "\x1b[2~", ext(82)},                {"Del", "\x1b[3~", ext(83)},
    {"Ctrl+Left", "\x1b[1;5D", ext(115)},       {"Ctrl+Right", "\x1b[1;5C", ext(116)},
    {"Ctrl+Home", "\x1b[1;5H", ext(119)},       {"Ctrl+End", "\x1b[1;5F", ext(117)},
    {"Ctrl+PgDn", "\x1b[6;5~", ext(118)},       {"old xterm Ctrl+Left", "\x1b[5D", ext(115)},
    {"PgUp has no character", "\x1b[5~", quiet(73)},
    {"PgDn has no character", "\x1b[6~", quiet(81)},
    {"Ctrl+PgUp", "\x1b[5;5~", quiet(132)},     {"Shift+Tab", "\x1b[Z", quiet(15)},
    {"Ctrl+Up: not a PC key", "\x1b[1;5A", quiet()},
    {"Alt+Left: not a PC key", "\x1b[1;3D", quiet()},
    {"Ctrl+Del: not a PC key", "\x1b[3;5~", quiet()},
    // rxvt and urxvt
    {"rxvt F1", "\x1b[11~", ext(59)},           {"rxvt F4", "\x1b[14~", ext(62)},
    {"rxvt Home", "\x1b[7~", ext(71)},          {"rxvt End", "\x1b[8~", ext(79)},
    {"rxvt Shift+F3", "\x1b[25~", ext(86)},     {"rxvt Shift+F10", "\x1b[34~", ext(93)},
    {"rxvt Shift+F11", "\x1b[23$", ext(135)},   {"rxvt Ctrl+F1", "\x1b[11^", ext(94)},
    {"rxvt Ctrl+Shift+F3", "\x1b[25^", ext(96)},
    {"rxvt Alt+F1", "\x1b\x1b[11~", ext(104)},  {"rxvt Alt+Up", "\x1b\x1b[A", quiet()},
    {"rxvt Ctrl+Left", "\x1bOd", ext(115)},     {"rxvt Ctrl+Right", "\x1bOc", ext(116)},
    {"rxvt Ctrl+Up", "\x1bOa", quiet()},
    {"rxvt Ctrl+Home", "\x1b[7^", ext(119)},    {"rxvt Ctrl+End", "\x1b[8^", ext(117)},
    {"rxvt Ctrl+PgDn", "\x1b[6^", ext(118)},    {"rxvt Ctrl+PgUp", "\x1b[5^", quiet(132)},
    {"rxvt Shift+Ins", "\x1b[2$", ext(82)},     {"rxvt Shift+Up", "\x1b[a", ext(72)},
    // the Linux console
    {"console F1", "\x1b[[A", ext(59)},         {"console F5", "\x1b[[E", ext(63)},
    {"console Shift+Tab", "\x1b\t", quiet(15)},
    // the keypad in application mode
    {"keypad Enter", "\x1bOM", chr(13)},        {"keypad 7", "\x1bOw", chr('7')},
    {"keypad minus", "\x1bOm", chr('-')},
    // Alt as an Esc prefix
    {"Alt+X", "\x1bx", ext(45)},                {"Alt+N gives the scan code '1'", "\x1bn", ext(49)},
    {"Alt+Shift+Q", "\x1bQ", ext(16)},          {"Alt+O, Esc O alone", "\x1bO", ext(24)},
    {"Alt+1", "\x1b" "1", quiet(120)},          {"Alt+0", "\x1b" "0", quiet(129)},
    {"Alt+-", "\x1b-", quiet()},                {"Alt+[, Esc [ alone", "\x1b[", quiet()},
    {"Alt+e with an accent", "\x1b\xc3\xa9", quiet()},
    // single bytes
    {"a letter", "a", chr('a')},                {"Enter", "\r", chr(13)},
    {"Enter as line feed", "\n", chr(13)},      {"Backspace as DEL", "\x7f", chr(8)},
    {"Backspace as BS", "\b", chr(8)},          {"Tab", "\t", chr(9)},
    {"Ctrl+C", "\x03", chr(3)},                 {"Ctrl+Z", "\x1a", chr(26)},
    {"Ctrl+\\ plays Ctrl+Break", "\x1c", Key::ctrlBreak()},
    {"Ctrl+@", std::string_view("\0", 1), ext(3)},
    {"lone Esc", "\x1b", chr(27)},
    // UTF-8 to code page 437
    {"e acute", "\xc3\xa9", chr(130)},          {"u diaeresis", "\xc3\xbc", chr(129)},
    {"pound sign", "\xc2\xa3", chr(156)},       {"box corner", "\xe2\x95\x94", chr(201)},
    {"euro sign: not in the code page", "\xe2\x82\xac", Key::unmappable()},
    {"emoji", "\xf0\x9f\x98\x80", Key::unmappable()},
    {"invalid byte", "\xff", Key::unmappable()},
    {"overlong slash", "\xc0\xaf", Key::unmappable()},
};
// clang-format on

TEST(KeyDecoder, DecodesEachTerminalsSequences) {
    // Each entry must give exactly one key. The number after the semicolon is 1 plus Shift 1, Alt
    // 2 and Ctrl 4: 7 is Ctrl+Alt, where Alt wins, and 6 is Ctrl+Shift, where Ctrl wins. Function
    // keys F1 to F10 start at 59, with Shift at 84, with Ctrl at 94 and with Alt at 104, so
    // Ctrl+F10 is 94 + 9 = 103.
    for (const Case& c : kSequences) EXPECT_EQ(decode(c.bytes), Keys{c.key}) << c.what;
}

TEST(KeyDecoder, DropsWhatIsNoKeyWholeAndKeepsWhatFollows) {
    const std::string_view junk[] = {
        "\x1b[200~",          // bracketed paste mark
        "\x1b[I",             // focus in
        "\x1b[O",             // focus out
        "\x1b[<0;12;5M",      // mouse, SGR form
        "\x1b[M !!",          // mouse, old form with raw bytes
        "\x1b[M\x1b\x7f\x03", // ... whose bytes may look like keys
        "\x1b[32;10;5M",      // mouse, urxvt form
        "\x1b[?1;2c",         // device attributes report
        "\x1b[?2004;1$y",     // mode report
        "\x1b[99~",           // key number no PC has
        "\x1bOZ",             // unknown SS3 key
        "\x1b[1;5:3A",        // key with sub-parameters
        "\x1b[[Z",            // unknown console function key
    };
    for (std::string_view bytes : junk) {
        // The timeout is included, so nothing of the sequence may be left behind to turn into a
        // key later.
        EXPECT_EQ(decode(bytes), Keys{}) << ::testing::PrintToString(std::string(bytes));
        // The letters show where the sequence ends. The old mouse form takes three raw bytes after
        // \x1b[M, even Esc, DEL and Ctrl+C: one byte too few and a key appears, one too many and
        // the o is lost.
        EXPECT_EQ(decode(std::string(bytes) + "ok"), (Keys{chr('o'), chr('k')}))
            << ::testing::PrintToString(std::string(bytes));
    }
}

TEST(KeyDecoder, ABrokenSequenceGivesUpAndTheByteThatBrokeItCounts) {
    // Ctrl+C can't be part of the sequence, so the held bytes are dropped without a key and it is
    // decoded by itself.
    EXPECT_EQ(decode("\x1b[1;\x03"), Keys{chr(3)});
    // An Esc in the middle starts a new sequence, so the arrow after it is still read whole.
    EXPECT_EQ(decode("\x1b[1\x1b[A"), Keys{ext(72)});
    // The a can't continue the character that \xc3 began, so both count. The literal is split
    // because a is a hex digit and would otherwise join the escape.
    EXPECT_EQ(decode("\xc3" "a"), (Keys{Key::unmappable(), chr('a')}));
    // The two held bytes give one unmappable key together, not one each.
    EXPECT_EQ(decode("\xe2\x95"), Keys{Key::unmappable()}) << "cut short by the timeout";
}

TEST(KeyDecoder, KeysInOneReadComeOutInOrder) {
    EXPECT_EQ(decode("a\x1b[Ab\x1bOPc"), (Keys{chr('a'), ext(72), chr('b'), ext(59), chr('c')}));
    // Two Escs may also begin rxvt's Alt+F1, \x1b\x1b[11~, so what follows decides their meaning.
    // Here nothing follows, and the timeout makes each of them a key.
    EXPECT_EQ(decode("\x1b\x1b"), (Keys{chr(27), chr(27)})) << "Esc pressed twice";
    // The second Esc belongs to the x, so the first is left as a key of its own.
    EXPECT_EQ(decode("\x1b\x1bx"), (Keys{chr(27), ext(45)})) << "Esc, then Alt+X";
}

TEST(KeyDecoder, EscWaitsForTheTimeoutBeforeItIsTheEscKey) {
    KeyDecoder decoder;
    // No key comes out yet, since this byte could begin an arrow key or an Alt combination.
    // pending() is what shows that something is held.
    EXPECT_EQ(feed(decoder, "\x1b"), Keys{});
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(settle(decoder), Keys{chr(27)});
    EXPECT_FALSE(decoder.pending());
    // What comes after the timeout is typed text, not a sequence.
    EXPECT_EQ(feed(decoder, "[A"), (Keys{chr('['), chr('A')}));
    EXPECT_EQ(settle(decoder), Keys{}) << "nothing held, nothing settled";
}

TEST(KeyDecoder, ASequenceSplitOverTwoReadsIsOneKey) {
    // The cuts fall after the Esc, inside the numbers, after the SS3 and console prefixes, and
    // inside characters of two and three bytes. Both parts go to the same decoder.
    const std::pair<std::string_view, std::string_view> splits[] = {
        {"\x1b", "[A"}, {"\x1b[", "1;5D"}, {"\x1b[1;5", "D"}, {"\x1bO", "P"},
        {"\x1b[2", "4~"}, {"\x1b[[", "B"}, {"\xc3", "\xa9"}, {"\xe2\x95", "\x94"},
    };
    // Matched to the splits by position, so the two lists must keep the same order and length.
    const Key expected[] = {ext(72), ext(115), ext(115), ext(59), ext(134), ext(60), chr(130), chr(201)};
    for (std::size_t i = 0; i < std::size(splits); ++i) {
        KeyDecoder decoder;
        Keys keys = feed(decoder, splits[i].first);
        EXPECT_TRUE(decoder.pending());
        // No timeout is played between the parts; it would turn a held \x1b[ into Alt+[. The keys
        // of both parts are joined, so one given too early by the first part fails the comparison.
        Keys rest = feed(decoder, splits[i].second);
        keys.insert(keys.end(), rest.begin(), rest.end());
        EXPECT_EQ(keys, Keys{expected[i]}) << ::testing::PrintToString(std::string(splits[i].first));
    }
}

TEST(KeyDecoder, ResetForgetsAHeldSequence) {
    KeyDecoder decoder;
    feed(decoder, "\x1b[1;");
    decoder.reset();
    // Without the reset, these bytes would complete \x1b[1;5D and give Ctrl+Left, scan code 115.
    // After it they are plain text, and the dropped bytes add no key of their own.
    EXPECT_EQ(feed(decoder, "5D"), (Keys{chr('5'), chr('D')}));
}

// ESCDELAY as curses reads it: milliseconds, a whole number; held to a
// range that still lets Esc be a key, and anything else ignored.
TEST(EscDelay, MillisecondsWithinBoundsAndAnythingElseIgnored) {
    struct Setting {
        const char* setting;
        int ms;
    };
    // Numbers above 2000 are held to 2000, even one too large for 64 bits, which must neither wrap
    // round nor count as invalid. The text must be digits only: a leading space or plus sign,
    // which the C library's number parsing would accept, gives the default. An empty value counts
    // as unset, but 0 is a valid setting.
    const Setting cases[] = {
        {nullptr, kEscTimeoutMs}, {"", kEscTimeoutMs},       {"400", 400},          {"0", 0},
        {"25", 25},               {"2000", 2000},            {"2001", 2000},        {"99999999999999999999", 2000},
        {"-5", kEscTimeoutMs},    {" 100", kEscTimeoutMs},   {"100ms", kEscTimeoutMs}, {"1.5", kEscTimeoutMs},
        {"abc", kEscTimeoutMs},   {"+100", kEscTimeoutMs},
    };
    for (const Setting& c : cases) EXPECT_EQ(escTimeoutFor(c.setting), c.ms) << (c.setting ? c.setting : "unset");
}

}  // namespace
}  // namespace erkp::platform
