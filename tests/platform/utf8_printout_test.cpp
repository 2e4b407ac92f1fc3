// The printout as UTF-8 text, for a queue whose driver draws it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8_printout.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

// Hands the code page bytes to the converter as they are. The converter keeps state from one call
// to the next.
std::string convert(platform::Utf8Printout& text, const std::string& cp437) {
    return text.convert({reinterpret_cast<const std::uint8_t*>(cp437.data()), cp437.size()});
}

TEST(Utf8Printout, GlyphsBecomeUnicodeAndControlBytesStay) {
    platform::Utf8Printout text;
    EXPECT_EQ(convert(text, "\r\n  " + cp("╔══╗") + "\r\n"), "\r\n  ╔══╗\r\n");
    EXPECT_EQ(convert(text, cp("  ║ ║ Café ½ ") + "\x7f\a\t" + cp("║")), "  ║ ║ Café ½ ⌂\a\t║");
}

TEST(Utf8Printout, LineEndsAfterAFormFeedWaitForWhatFollows) {
    struct Case {
        const char* what;
        // Each piece goes through its own call on one converter, so line ends held back must
        // outlast a call.
        std::vector<std::string> pieces;
        std::string text;
    };
    // Line ends after a form feed come out only once something else follows: in "\f\r\n\f\r\n" the
    // second form feed releases the first line end, and the last one is never written.
    const Case cases[] = {
        {"the page end of a sheet", {"  " + cp("╚═╝") + "\r\n", "\f\r\n"}, "  ╚═╝\r\n\f"},
        {"split after the form feed", {"x\f", "\r", "\n"}, "x\f"},
        {"a second sheet after it", {"a\f\r\n", "\r\nb"}, "a\f\r\n\r\nb"},
        {"line ends with no form feed", {"a\r\n", "\r\n"}, "a\r\n\r\n"},
        {"two form feeds", {"\f\r\n\f\r\n"}, "\f\r\n\f"},
    };
    for (const Case& c : cases) {
        platform::Utf8Printout text;
        std::string got;
        for (const std::string& piece : c.pieces) got += convert(text, piece);
        EXPECT_EQ(got, c.text) << c.what;
    }
}

}  // namespace
}  // namespace erkp::testing
