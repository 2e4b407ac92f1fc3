#include "console/item_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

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
    size_ = fill_(std::span(buffer_.data(), readSize_));
    // Nothing past the end-of-file mark is ever read.
    if (const void* mark = std::memchr(buffer_.data(), kEndOfFileMark, size_)) {
        size_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer_.data());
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

// Appends the bytes but the 0s.
void appendData(std::string& item, std::string_view bytes) {
    if (bytes.find('\0') == std::string_view::npos) {
        item.append(bytes);
        return;
    }
    for (char c : bytes)
        if (c != kNul) item.push_back(c);
}

void readQuoted(DataReader& in, std::string& item) {
    in.get();  // opening quote
    // A buffer at a time: list files are mostly quoted text.
    for (std::string_view chunk = in.buffered(); !chunk.empty(); chunk = in.buffered()) {
        std::size_t quote = chunk.find(static_cast<char>(kQuote));
        appendData(item, chunk.substr(0, quote));
        if (quote != std::string_view::npos) {
            in.skip(quote + 1);
            break;
        }
        in.skip(chunk.size());
    }
    while (peekData(in) == kBlank) in.get();
    int b = peekData(in);
    if (b == kComma) in.get();
    else if (b == kCR) takeLineEnd(in);
    // Any other byte starts the next item.
}

void readUnquoted(DataReader& in, std::string& item) {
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
    if (first == std::string::npos) {
        item.clear();
        return;
    }
    item.erase(item.find_last_not_of(' ') + 1);
    item.erase(0, first);
}

}  // namespace

void readItem(DataReader& in, std::string& item) {
    while (peekData(in) == kBlank) in.get();
    int b = peekData(in);
    if (b == DataReader::kEnd) throw Failure(kInputPastEnd);
    item.clear();
    if (b == kQuote) readQuoted(in, item);
    else readUnquoted(in, item);
}

std::string readItem(DataReader& in) {
    std::string item;
    readItem(in, item);
    return item;
}

}  // namespace erkp::console
