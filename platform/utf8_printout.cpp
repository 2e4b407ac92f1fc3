/*
 * Converts a printout byte by byte, carrying the form feed state and held line ends from one call
 * to the next, so pieces may be split anywhere.
 */
#include "platform/utf8_printout.h"

#include "platform/cp437.h"

namespace erkp::platform {

std::string Utf8Printout::convert(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kFormFeed = 12, kCarriageReturn = 13, kLineFeed = 10;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        if (afterFormFeed_) {
            if (b == kCarriageReturn || b == kLineFeed) {
                held_.push_back(static_cast<char>(b));
                continue;
            }
            // The page has content after all, or another form feed, so the held line ends go out
            // first, in order.
            text += held_;
            held_.clear();
            afterFormFeed_ = false;
        }
        if (b < 32) {
            text.push_back(static_cast<char>(b));
            afterFormFeed_ = b == kFormFeed;
        } else {
            appendUtf8(text, unicodeOf(b));
        }
    }
    return text;
}

}  // namespace erkp::platform
