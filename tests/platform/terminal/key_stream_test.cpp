// A terminal's reads turned into keys one at a time: keys handed out in the
// order typed however the reads cut them, an open sequence settled by the
// timeout, and typeahead dropped whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/terminal/key_stream.h"

namespace erkp::platform {
namespace {

void read(KeyStream& stream, std::string_view bytes) {
    const std::span<std::uint8_t> room = stream.room();
    ASSERT_LE(bytes.size(), room.size());
    std::copy(bytes.begin(), bytes.end(), room.begin());
    stream.filled(bytes.size());
}

std::vector<Key> drain(KeyStream& stream) {
    std::vector<Key> keys;
    while (std::optional<Key> key = stream.next()) keys.push_back(*key);
    return keys;
}

TEST(KeyStream, KeysComeOutInTheOrderTypedWhereverTheReadsCutThem) {
    KeyStream stream;
    read(stream, "a\x1b[");
    EXPECT_EQ(drain(stream), std::vector<Key>{Key::character('a')});
    EXPECT_TRUE(stream.pending());
    read(stream, "Ab");
    EXPECT_EQ(drain(stream), (std::vector<Key>{Key::extended(scan::Up), Key::character('b')}));
    EXPECT_FALSE(stream.pending());
}

TEST(KeyStream, AnEscNothingFollowedIsSettledByTheTimeout) {
    KeyStream stream;
    read(stream, "\x1b");
    EXPECT_EQ(drain(stream), std::vector<Key>{});
    stream.timeout();
    EXPECT_EQ(drain(stream), std::vector<Key>{Key::character(27)});
}

TEST(KeyStream, ResetDropsTheBytesReadAndTheKeysNotHandedOut) {
    KeyStream stream;
    read(stream, "xyz\x1b[");
    ASSERT_EQ(stream.next(), Key::character('x'));
    stream.reset();
    EXPECT_EQ(drain(stream), std::vector<Key>{});
    EXPECT_FALSE(stream.pending());
    read(stream, "A");
    EXPECT_EQ(drain(stream), std::vector<Key>{Key::character('A')});
}

}  // namespace
}  // namespace erkp::platform
