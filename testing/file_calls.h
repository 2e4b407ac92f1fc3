// For the tests that call the file services themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/files.h"

namespace erkp::testing {

// The failure number a call raises, 0 when it raises none.
inline int failureOf(const std::function<void()>& call) {
    try {
        call();
        return 0;
    } catch (const Failure& f) {
        return f.number();
    }
}

inline std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The rest of an open file, read a few bytes at a time.
inline std::string readAll(platform::Files& files, int file) {
    std::string out;
    std::uint8_t buffer[7];
    while (std::size_t n = files.read(file, buffer)) out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

}  // namespace erkp::testing
