// Turns the bytes a terminal sends into the keys of a PC keyboard.
//
// The decoder is fed one byte at a time and knows the sequences of the common
// terminals (xterm and the terminals that follow it, rxvt, the Linux console,
// tmux and screen).  An Esc byte may be the Esc key or the start of a
// sequence; only time tells them apart, so the caller says when no further
// byte came within a short while, and the decoder then settles what it holds.
#pragma once

#include <array>
#include <cstdint>

#include "platform/key.h"

namespace erkp::platform {

// How long to wait after an Esc for the rest of a sequence, unless ESCDELAY
// says otherwise.
inline constexpr int kEscTimeoutMs = 40;
inline constexpr int kLongestEscTimeoutMs = 2000;

// The Esc timeout that the setting ESCDELAY asks for, in milliseconds as
// curses reads it: a whole number, held to 0 to kLongestEscTimeoutMs; unset,
// empty or anything but digits gives kEscTimeoutMs.
int escTimeoutFor(const char* escdelay);

// Ctrl+C, a key here rather than an interrupt.
inline constexpr std::uint8_t kInterruptByte = 3;

// Ctrl+\: terminals have no Break key, and this byte is no key of its own here.
inline constexpr std::uint8_t kBreakByte = 28;

class KeyDecoder {
public:
    // The keys one step completed: at most two, a held-back Esc and the key
    // the byte itself ends.
    struct Keys {
        std::array<Key, 2> keys{};
        std::uint8_t count = 0;

        const Key* begin() const { return keys.data(); }
        const Key* end() const { return keys.data() + count; }
        bool empty() const { return count == 0; }
    };

    Keys feed(std::uint8_t byte);

    // No byte followed within kEscTimeoutMs: what is held is settled (a lone
    // Esc is the Esc key, an unfinished sequence is dropped).
    Keys timeout();

    // True while the bytes so far may still grow into a longer sequence.
    bool pending() const { return state_ != State::Ground; }

    void reset();

private:
    enum class State : std::uint8_t { Ground, Esc, EscEsc, Csi, LinuxFn, Ss3, Mouse, Utf8 };

    void step(std::uint8_t byte, Keys& out);
    void ground(std::uint8_t byte, Keys& out);
    void afterEsc(std::uint8_t byte, Keys& out);
    void sequenceByte(std::uint8_t byte, Keys& out);
    void utf8Byte(std::uint8_t byte, Keys& out);
    void startUtf8(std::uint8_t lead, bool alt, Keys& out);
    void startSequence(State state, bool alt);
    void finishCsi(std::uint8_t final, Keys& out);
    void finishSs3(std::uint8_t final, Keys& out);
    int modifiers() const;

    State state_ = State::Ground;

    // The sequence being read: Esc-prefixed (Alt); anything in it that rules
    // out every key we know; anything at all after its introducer; its
    // numeric parameters.
    bool alt_ = false;
    bool foreign_ = false;
    bool hasBody_ = false;
    std::uint8_t paramCount_ = 0;
    std::array<int, 4> params_{};
    std::uint8_t mouseLeft_ = 0;

    // A UTF-8 character being read.
    char32_t codePoint_ = 0;
    char32_t minimum_ = 0;
    std::uint8_t continuationLeft_ = 0;
};

}  // namespace erkp::platform
