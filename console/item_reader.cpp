#include "console/item_reader.h"

#include <algorithm>
#include <cstring>

#include "console/failure.h"

namespace erkp::console {

DataReader DataReader::of(std::string_view bytes) {
    return DataReader([bytes](std::span<std::uint8_t> into) mutable {
        std::size_t n = std::min(into.size(), bytes.size());
        std::memcpy(into.data(), bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    });
}

bool DataReader::refill() {
    if (ended_) return false;
    next_ = 0;
    size_ = fill_(buffer_);
    // Nothing past the end-of-file mark is ever read.
    auto mark = std::find(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size_), kEndOfFileMark);
    if (mark != buffer_.begin() + static_cast<std::ptrdiff_t>(size_)) {
        size_ = static_cast<std::size_t>(mark - buffer_.begin());
        ended_ = true;
    } else if (size_ == 0) {
        ended_ = true;
    }
    return size_ > 0;
}

namespace {

constexpr int kBlank = ' ', kQuote = '"', kComma = ',', kCR = '\r', kLF = '\n', kNul = 0;

// Byte 0 is dropped wherever it occurs.
int peekData(DataReader& in) {
    while (in.peek() == kNul) in.get();
    return in.peek();
}

void takeLineEnd(DataReader& in) {
    in.get();  // the carriage return
    if (peekData(in) == kLF) in.get();
}

std::string readQuoted(DataReader& in) {
    std::string item;
    in.get();  // opening quote
    for (int b = in.get(); b != DataReader::kEnd && b != kQuote; b = in.get())
        if (b != kNul) item.push_back(static_cast<char>(b));
    while (peekData(in) == kBlank) in.get();
    int b = peekData(in);
    if (b == kComma) in.get();
    else if (b == kCR) takeLineEnd(in);
    // Any other byte starts the next item.
    return item;
}

std::string readUnquoted(DataReader& in) {
    std::string item;
    for (;;) {
        int b = peekData(in);
        if (b == DataReader::kEnd) break;
        if (b == kComma) {
            in.get();
            break;
        }
        if (b == kCR) {
            takeLineEnd(in);
            break;
        }
        in.get();
        if (b == kLF) {
            // A line feed continues the item: it, further line feeds and one
            // carriage return right after them are dropped.
            while (peekData(in) == kLF) in.get();
            if (peekData(in) == kCR) in.get();
            continue;
        }
        item.push_back(static_cast<char>(b));
    }
    std::size_t first = item.find_first_not_of(std::string_view(" \t\n", 3));
    if (first == std::string::npos) return {};
    std::size_t last = item.find_last_not_of(' ');
    return item.substr(first, last - first + 1);
}

}  // namespace

std::string readItem(DataReader& in) {
    while (peekData(in) == kBlank) in.get();
    int b = peekData(in);
    if (b == DataReader::kEnd) throw Failure(kInputPastEnd);
    return b == kQuote ? readQuoted(in) : readUnquoted(in);
}

}  // namespace erkp::console
