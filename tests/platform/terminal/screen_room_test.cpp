// The notice of a window too small, wrapped to the window: whole words on
// each line, as many as fit.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/terminal/screen_room.h"

namespace erkp::platform {
namespace {

std::vector<std::string> words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

TEST(TooSmallNotice, WrapsAtWordBoundariesToTheWindow) {
    EXPECT_EQ(tooSmallNoticeLines(40),
              (std::vector<std::string_view>{"Errandkeeper Today needs a terminal of", "at least 80 columns by 23 rows.",
                                             "Make it larger, or press Ctrl+C to", "leave."}));
    EXPECT_EQ(tooSmallNoticeLines(kTooSmallNotice[0].size()),
              (std::vector<std::string_view>{kTooSmallNotice.begin(), kTooSmallNotice.end()}))
        << "the first line just fits";

    for (int width = 12; width <= 79; ++width) {
        SCOPED_TRACE(width);
        const std::vector<std::string_view> lines = tooSmallNoticeLines(width);
        // Each line of the notice in turn, from as many lines as it takes.
        std::size_t n = 0;
        for (std::string_view whole : kTooSmallNotice) {
            std::vector<std::string> again;
            for (bool first = true; n < lines.size() && again.size() < words(whole).size(); first = false, ++n) {
                EXPECT_LE(lines[n].size(), static_cast<std::size_t>(width));
                EXPECT_FALSE(lines[n].starts_with(' ') || lines[n].ends_with(' ')) << lines[n];
                // As many words as fit: this line's first would not have fitted on the one before.
                if (!first) {
                    EXPECT_GT(lines[n - 1].size() + 1 + words(lines[n])[0].size(), static_cast<std::size_t>(width));
                }
                for (std::string& word : words(lines[n])) again.push_back(word);
            }
            EXPECT_EQ(again, words(whole)) << "every word whole, in order";
        }
        EXPECT_EQ(n, lines.size());
    }
    // A word wider than the window is the one thing cut.
    EXPECT_EQ(tooSmallNoticeLines(5).front(), "Erran");
}

}  // namespace
}  // namespace erkp::platform
