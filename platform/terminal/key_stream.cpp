/*
 * Decodes a read's bytes lazily: a byte goes to the decoder only when no decoded key is waiting.
 */
#include "platform/terminal/key_stream.h"

namespace erkp::platform {

std::optional<Key> KeyStream::next() {
    // Loops because a byte inside a sequence may complete no key.
    while (count_ == 0) {
        if (position_ == end_) return std::nullopt;
        queue(decoder_.feed(bytes_[position_++]));
    }
    const Key key = keys_[head_];
    head_ = (head_ + 1) % keys_.size();
    --count_;
    return key;
}

void KeyStream::filled(std::size_t count) {
    position_ = 0;
    end_ = count;
}

void KeyStream::reset() {
    decoder_.reset();
    position_ = end_ = 0;
    count_ = 0;
}

// Appends behind waiting keys, wrapping round: with head_ 3 and count_ 1, the next slot is 0.
void KeyStream::queue(const KeyDecoder::Keys& keys) {
    for (const Key& key : keys) {
        keys_[(head_ + count_) % keys_.size()] = key;
        ++count_;
    }
}

}  // namespace erkp::platform
