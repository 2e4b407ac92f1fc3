// The key decoder on arbitrary terminal input, with the Esc timeout striking
// anywhere: no byte sequence makes more keys at once than a step can hold,
// the timeout always settles what is held, and nothing wedges the decoder.
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include "platform/terminal/key_decoder.h"

namespace {

using erkp::platform::Key;
using erkp::platform::KeyDecoder;

void check(const KeyDecoder::Keys& keys) {
    if (keys.count > keys.keys.size()) std::abort();
    for (const Key& key : keys)
        if (static_cast<int>(key.kind) > static_cast<int>(Key::Kind::Unmappable)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    KeyDecoder decoder;
    while (input.remaining_bytes() > 0) {
        // The bytes from the front; from the back, whether the timeout follows each.
        check(decoder.feed(input.ConsumeIntegral<std::uint8_t>()));
        if (input.ConsumeBool()) {
            check(decoder.timeout());
            if (decoder.pending()) std::abort();
        }
    }
    check(decoder.timeout());
    if (decoder.pending()) std::abort();
    // Whatever came before, a letter typed now is that letter.
    const KeyDecoder::Keys next = decoder.feed('a');
    if (next.count != 1 || next.keys[0] != Key::character('a')) std::abort();
    return 0;
}
