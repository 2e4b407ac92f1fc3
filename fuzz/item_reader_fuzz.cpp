// The item reader on arbitrary bytes: reading always ends, only with "Input
// past end of file", and the bytes give the same items whether the file
// hands them over a buffer at a time or in short, uneven reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "console/item_reader.h"

namespace {

using erkp::console::DataReader;

std::vector<std::string> readAll(DataReader in, std::size_t bytes) {
    std::vector<std::string> items;
    for (;;) {
        try {
            items.push_back(erkp::console::readItem(in));
        } catch (const erkp::Failure& failure) {
            if (failure.number() != erkp::kInputPastEnd) std::abort();
            return items;
        }
        // Every item takes at least one byte, so there are never more items than bytes.
        if (items.size() > bytes) std::abort();
        if (items.back().find('\0') != std::string::npos) std::abort();
    }
}

// Short reads whose lengths come from the data itself.
DataReader unevenly(std::string_view data) {
    return DataReader([data, at = std::size_t{0}, turn = std::size_t{0}](std::span<std::uint8_t> into) mutable {
        if (at >= data.size()) return std::size_t{0};
        std::size_t n = static_cast<unsigned char>(data[turn++ % data.size()]) % 7 + 1;
        n = std::min({n, into.size(), data.size() - at});
        std::memcpy(into.data(), data.data() + at, n);
        at += n;
        return n;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    if (readAll(DataReader::of(data), size) != readAll(unevenly(data), size)) std::abort();
    return 0;
}
