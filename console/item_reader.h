// Reading comma- and line-separated items from a text file: the owner
// configuration and the day-list files share these rules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace erkp::console {

// The bytes of an open text file up to its end of data: the physical end or
// the first byte 26 (Ctrl-Z), after which everything reads as the end.
class DataReader {
public:
    // fill() stores up to span.size() further bytes and returns how many; 0 at the end.
    using Fill = std::function<std::size_t(std::span<std::uint8_t>)>;
    static constexpr int kEnd = -1;
    static constexpr std::uint8_t kEndOfFileMark = 26;
    static constexpr std::size_t kLargestRead = 64 * 1024;

    // Each fill() is asked for readSize bytes at most (up to kLargestRead).
    explicit DataReader(Fill fill, std::size_t readSize = 4096)
        : fill_(std::move(fill)), readSize_(std::min(readSize, kLargestRead)) {}
    // Reads a text held in memory.
    static DataReader of(std::string_view bytes);

    // The next byte without taking it, or kEnd.
    int peek() {
        if (next_ == size_ && !refill()) return kEnd;
        return buffer_[next_];
    }
    int get() {
        int b = peek();
        if (b != kEnd) ++next_;
        return b;
    }
    bool atEnd() { return peek() == kEnd; }
    // The bytes already read ahead of the position, refilling when there are
    // none; empty at the end of data.  skip() takes n of them.
    std::string_view buffered() {
        if (next_ == size_ && !refill()) return {};
        return {reinterpret_cast<const char*>(buffer_.data() + next_), size_ - next_};
    }
    void skip(std::size_t n) { next_ += n; }

private:
    bool refill();

    Fill fill_;
    std::size_t readSize_;
    // Only the bytes fill() stored are ever read: no need to clear it first.
    std::array<std::uint8_t, kLargestRead> buffer_;
    std::size_t next_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
};

// Reads the next item and consumes exactly its bytes; throws Failure 62 when
// the data ends before an item begins.
std::string readItem(DataReader& in);
// The same into a text that is kept, so that its storage serves again; the
// text is left alone when the read fails.
void readItem(DataReader& in, std::string& item);

}  // namespace erkp::console
