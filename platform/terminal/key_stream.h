// A terminal's input as it is read: the bytes of the last read, turned into
// PC keys one at a time as the program asks for them.  The terminal host
// reads into room() when next() has nothing, and settles an open sequence
// with timeout() when nothing followed it in time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/terminal/key_decoder.h"

namespace erkp::platform {

class KeyStream {
public:
    // The next key the bytes read so far complete; none once they are used up.
    std::optional<Key> next();

    // True while the bytes so far may still grow into a longer sequence.
    bool pending() const { return decoder_.pending(); }
    // Nothing more came in time: what is held is settled.
    void timeout() { queue(decoder_.timeout()); }

    // Where the next read goes (only once next() has used up the last one),
    // and how many bytes it gave.
    std::span<std::uint8_t> room() { return bytes_; }
    void filled(std::size_t count);

    // Everything read and not yet handed out is dropped.
    void reset();

private:
    void queue(const KeyDecoder::Keys& keys);

    KeyDecoder decoder_;
    std::array<std::uint8_t, 256> bytes_{};
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    // Keys decoded but not yet handed out; one byte yields two at most.
    std::array<Key, 4> keys_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace erkp::platform
