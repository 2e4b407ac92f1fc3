#include "platform/terminal/key_decoder.h"

#include "platform/cp437.h"
#include "platform/terminal/pc_keys.h"

namespace erkp::platform {

namespace {

constexpr std::uint8_t kEsc = 27;

// xterm's modifier parameter is 1 + the sum of pc::kShift, kAlt and kCtrl.
using pc::kAlt;
using pc::kCtrl;
using pc::kShift;
using pc::Nav;
using pc::altKey;
using pc::functionKey;
using pc::navKey;

void emit(KeyDecoder::Keys& out, Key key) { out.keys[out.count++] = key; }

bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

int escTimeoutFor(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == '\0') return kEscTimeoutMs;
    long long ms = 0;
    for (const char* c = escdelay; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return kEscTimeoutMs;
        // Past the longest, further digits only make it longer still.
        if (ms <= kLongestEscTimeoutMs) ms = ms * 10 + (*c - '0');
    }
    return ms > kLongestEscTimeoutMs ? kLongestEscTimeoutMs : static_cast<int>(ms);
}

// ------------------------------------------------------------- the machine

KeyDecoder::Keys KeyDecoder::feed(std::uint8_t byte) {
    Keys out;
    step(byte, out);
    return out;
}

void KeyDecoder::step(std::uint8_t byte, Keys& out) {
    switch (state_) {
        case State::Ground: ground(byte, out); break;
        case State::Esc: afterEsc(byte, out); break;
        case State::EscEsc:
            if (byte == '[') {
                startSequence(State::Csi, true);
            } else if (byte == 'O') {
                startSequence(State::Ss3, true);
            } else {
                // Two Escs and no sequence: the first was the Esc key.
                emit(out, Key::character(kEsc));
                state_ = State::Esc;
                afterEsc(byte, out);
            }
            break;
        case State::Csi:
        case State::Ss3:
        case State::LinuxFn:
        case State::Mouse: sequenceByte(byte, out); break;
        case State::Utf8: utf8Byte(byte, out); break;
    }
}

void KeyDecoder::ground(std::uint8_t byte, Keys& out) {
    switch (byte) {
        case kEsc: state_ = State::Esc; return;
        case 127:
        case 8: emit(out, Key::character(8)); return;
        case 13:
        case 10: emit(out, Key::character(13)); return;
        case kBreakByte: emit(out, Key::ctrlBreak()); return;
        // Ctrl+@ (Ctrl+Space, Ctrl+2): the PC gives it as a two-character key.
        case 0: emit(out, Key::extended(3)); return;
        default: break;
    }
    if (byte < 0x80) emit(out, Key::character(byte));
    else startUtf8(byte, false, out);
}

void KeyDecoder::afterEsc(std::uint8_t byte, Keys& out) {
    if (byte == '[') {
        startSequence(State::Csi, false);
    } else if (byte == 'O') {
        startSequence(State::Ss3, false);
    } else if (byte == kEsc) {
        state_ = State::EscEsc;
    } else if (byte >= 0x80) {
        startUtf8(byte, true, out);
    } else {
        state_ = State::Ground;
        // The Linux console sends Shift+Tab as Esc Tab.
        emit(out, byte == '\t' ? Key::silent(scan::ShiftTab) : altKey(byte));
    }
}

void KeyDecoder::startSequence(State state, bool alt) {
    state_ = state;
    alt_ = alt;
    foreign_ = false;
    hasBody_ = false;
    paramCount_ = 0;
    params_ = {};
    mouseLeft_ = 0;
}

// Parameters, then the final byte.  A byte that cannot belong to a sequence
// ends it unread and is taken afresh, so a broken sequence never swallows the
// keys typed after it.
void KeyDecoder::sequenceByte(std::uint8_t byte, Keys& out) {
    if (state_ == State::Mouse) {
        // An old-style mouse report: three raw bytes of any value follow.
        if (--mouseLeft_ == 0) state_ = State::Ground;
        return;
    }
    if (state_ == State::LinuxFn) {
        state_ = State::Ground;
        if (byte >= 'A' && byte <= 'E') emit(out, functionKey(byte - 'A' + 1, modifiers()));
        else if (!isFinal(byte)) step(byte, out);
        return;
    }

    if (byte >= '0' && byte <= '9') {
        if (paramCount_ == 0) paramCount_ = 1;
        int& p = params_[paramCount_ - 1];
        if (p < 10000) p = p * 10 + (byte - '0');
        hasBody_ = true;
        return;
    }
    if (byte == ';') {
        if (paramCount_ == 0) paramCount_ = 1;
        if (paramCount_ == params_.size()) foreign_ = true;
        else ++paramCount_;
        hasBody_ = true;
        return;
    }
    if (byte >= 0x3A && byte <= 0x3F) {  // private markers and sub-parameters: reports, not keys
        foreign_ = true;
        hasBody_ = true;
        return;
    }
    const bool csi = state_ == State::Csi;
    // rxvt ends its Shift forms with '$', which is otherwise an intermediate byte.
    if (csi && byte == '$' && !foreign_) {
        state_ = State::Ground;
        finishCsi(byte, out);
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        foreign_ = true;
        hasBody_ = true;
        return;
    }
    if (isFinal(byte)) {
        if (csi && !hasBody_ && byte == '[') {
            state_ = State::LinuxFn;
            return;
        }
        if (csi && !hasBody_ && byte == 'M') {
            state_ = State::Mouse;
            mouseLeft_ = 3;
            return;
        }
        state_ = State::Ground;
        if (csi) finishCsi(byte, out);
        else finishSs3(byte, out);
        return;
    }
    state_ = State::Ground;
    step(byte, out);
}

int KeyDecoder::modifiers() const {
    int mods = 0;
    int m = paramCount_ >= 2 ? params_[1] : 0;
    if (m >= 2) mods = (m - 1) & (kShift | kAlt | kCtrl);
    if (alt_) mods |= kAlt;
    return mods;
}

void KeyDecoder::finishCsi(std::uint8_t final, Keys& out) {
    if (foreign_) return;
    int mods = modifiers();
    // Old xterm and Konsole put the modifier first: Esc [ 5 D.
    auto letterMods = [&] {
        if (paramCount_ == 1 && params_[0] >= 2) mods |= (params_[0] - 1) & (kShift | kAlt | kCtrl);
        return mods;
    };
    switch (final) {
        case 'A': emit(out, navKey(Nav::Up, letterMods())); return;
        case 'B': emit(out, navKey(Nav::Down, letterMods())); return;
        case 'C': emit(out, navKey(Nav::Right, letterMods())); return;
        case 'D': emit(out, navKey(Nav::Left, letterMods())); return;
        case 'H': emit(out, navKey(Nav::Home, letterMods())); return;
        case 'F': emit(out, navKey(Nav::End, letterMods())); return;
        case 'P':
        case 'Q':
        case 'R':
        case 'S': emit(out, functionKey(final - 'P' + 1, letterMods())); return;
        // rxvt's Shift with the arrows.
        case 'a': emit(out, navKey(Nav::Up, mods | kShift)); return;
        case 'b': emit(out, navKey(Nav::Down, mods | kShift)); return;
        case 'c': emit(out, navKey(Nav::Right, mods | kShift)); return;
        case 'd': emit(out, navKey(Nav::Left, mods | kShift)); return;
        case 'Z': emit(out, Key::silent(scan::ShiftTab)); return;
        case '^': mods |= kCtrl; break;
        case '$': mods |= kShift; break;
        case '@': mods |= kCtrl | kShift; break;
        case '~': break;
        default: return;  // focus reports and the like
    }

    // The VT220 key numbers, with rxvt's and the Linux console's Shift+F3 to
    // Shift+F10 (the F13 to F20 of a VT220).
    const int number = paramCount_ >= 1 ? params_[0] : 0;
    switch (number) {
        case 1:
        case 7: emit(out, navKey(Nav::Home, mods)); return;
        case 2: emit(out, navKey(Nav::Ins, mods)); return;
        case 3: emit(out, navKey(Nav::Del, mods)); return;
        case 4:
        case 8: emit(out, navKey(Nav::End, mods)); return;
        case 5: emit(out, navKey(Nav::PgUp, mods)); return;
        case 6: emit(out, navKey(Nav::PgDn, mods)); return;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: emit(out, functionKey(number - 10, mods)); return;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: emit(out, functionKey(number - 11, mods)); return;
        case 23:
        case 24: emit(out, functionKey(number - 12, mods)); return;
        case 25:
        case 26: emit(out, functionKey(number - 22, mods | kShift)); return;
        case 28:
        case 29: emit(out, functionKey(number - 23, mods | kShift)); return;
        case 31:
        case 32:
        case 33:
        case 34: emit(out, functionKey(number - 24, mods | kShift)); return;
        default: return;  // bracketed paste marks and keys the PC lacks
    }
}

void KeyDecoder::finishSs3(std::uint8_t final, Keys& out) {
    if (foreign_) return;
    int mods = modifiers();
    if (paramCount_ == 1 && params_[0] >= 2) mods |= (params_[0] - 1) & (kShift | kAlt | kCtrl);
    switch (final) {
        case 'A': emit(out, navKey(Nav::Up, mods)); return;
        case 'B': emit(out, navKey(Nav::Down, mods)); return;
        case 'C': emit(out, navKey(Nav::Right, mods)); return;
        case 'D': emit(out, navKey(Nav::Left, mods)); return;
        case 'H': emit(out, navKey(Nav::Home, mods)); return;
        case 'F': emit(out, navKey(Nav::End, mods)); return;
        case 'P':
        case 'Q':
        case 'R':
        case 'S': emit(out, functionKey(final - 'P' + 1, mods)); return;
        // rxvt's Ctrl with the arrows.
        case 'a': emit(out, navKey(Nav::Up, mods | kCtrl)); return;
        case 'b': emit(out, navKey(Nav::Down, mods | kCtrl)); return;
        case 'c': emit(out, navKey(Nav::Right, mods | kCtrl)); return;
        case 'd': emit(out, navKey(Nav::Left, mods | kCtrl)); return;
        default: break;
    }
    // The keypad in application mode gives its characters.
    std::uint8_t ch = 0;
    if (final == 'M') ch = 13;
    else if (final == 'X') ch = '=';
    else if (final >= 'j' && final <= 'o') ch = static_cast<std::uint8_t>("*+,-./"[final - 'j']);
    else if (final >= 'p' && final <= 'y') ch = static_cast<std::uint8_t>('0' + (final - 'p'));
    if (ch != 0) emit(out, alt_ ? Key::silent() : Key::character(ch));
}

// ------------------------------------------------------------------ UTF-8

void KeyDecoder::startUtf8(std::uint8_t lead, bool alt, Keys& out) {
    alt_ = alt;
    // Overlong and out-of-range forms are read whole and refused as one
    // character, so that they give one refusal, not one a byte.
    if (lead >= 0xC0 && lead <= 0xDF) {
        codePoint_ = lead & 0x1F;
        continuationLeft_ = 1;
        minimum_ = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        codePoint_ = lead & 0x0F;
        continuationLeft_ = 2;
        minimum_ = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        codePoint_ = lead & 0x07;
        continuationLeft_ = 3;
        minimum_ = 0x10000;
    } else {
        state_ = State::Ground;
        emit(out, alt ? Key::silent() : Key::unmappable());
        return;
    }
    state_ = State::Utf8;
}

void KeyDecoder::utf8Byte(std::uint8_t byte, Keys& out) {
    if ((byte & 0xC0) != 0x80) {
        // A character cut short: it is lost, the byte after it is not.
        state_ = State::Ground;
        emit(out, alt_ ? Key::silent() : Key::unmappable());
        step(byte, out);
        return;
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--continuationLeft_ != 0) return;
    state_ = State::Ground;
    if (alt_) {
        emit(out, Key::silent());
        return;
    }
    bool valid = codePoint_ >= minimum_ && codePoint_ <= 0x10FFFF && (codePoint_ < 0xD800 || codePoint_ > 0xDFFF);
    std::optional<std::uint8_t> code = valid ? cp437Of(codePoint_) : std::nullopt;
    emit(out, code ? Key::character(*code) : Key::unmappable());
}

// ------------------------------------------------------------------ timing

KeyDecoder::Keys KeyDecoder::timeout() {
    Keys out;
    const State state = state_;
    state_ = State::Ground;
    switch (state) {
        case State::Ground: break;
        case State::Esc: emit(out, Key::character(kEsc)); break;
        case State::EscEsc:
            emit(out, Key::character(kEsc));
            emit(out, Key::character(kEsc));
            break;
        case State::Csi:
        case State::Ss3:
            // Esc [ or Esc O and nothing after: Alt with that key.
            if (!hasBody_) {
                if (alt_) emit(out, Key::character(kEsc));
                emit(out, state == State::Ss3 ? altKey('O') : altKey('['));
            }
            break;
        case State::LinuxFn:
        case State::Mouse: break;
        case State::Utf8: emit(out, alt_ ? Key::silent() : Key::unmappable()); break;
    }
    return out;
}

void KeyDecoder::reset() { state_ = State::Ground; }

}  // namespace erkp::platform
