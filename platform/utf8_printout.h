// A printout for a printer that takes UTF-8 text in place of code page 437.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace erkp::platform {

// Turns a printout's code page 437 bytes into UTF-8 text, piece by piece as
// they are sent: each glyph becomes its Unicode character, and the control
// bytes (line ends, the form feed) stay as they are, so the text lines up
// column for column with what a PC printer prints.  Line ends after a form
// feed are held back until something follows them: at the end of the
// printout they would only start an empty page.
class Utf8Printout {
public:
    std::string convert(std::span<const std::uint8_t> bytes);

private:
    std::string held_;
    bool afterFormFeed_ = false;
};

}  // namespace erkp::platform
