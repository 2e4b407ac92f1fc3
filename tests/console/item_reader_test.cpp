// Items as the configuration and day-list files are read.
#include <gtest/gtest.h>

#include <vector>

#include "platform/failure.h"
#include "console/item_reader.h"

namespace erkp::console {
namespace {

// Every item of the data until the reader reports the end with failure 62.
std::vector<std::string> items(std::string_view data) {
    DataReader in = DataReader::of(data);
    std::vector<std::string> out;
    for (;;) {
        try {
            out.push_back(readItem(in));
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), kInputPastEnd);
            return out;
        }
        if (out.size() > 100'000) return out;
    }
}

using Items = std::vector<std::string>;

TEST(ItemReader, ReadsItemsByTheirRules) {
    struct Case {
        std::string_view data;
        Items expected;
    };
    const Case cases[] = {
        {"Jane Doe\r\nDoe Plumbing\r\n", {"Jane Doe", "Doe Plumbing"}},
        {"Jane Doe, Doe Plumbing", {"Jane Doe", "Doe Plumbing"}},
        {"Jane\r\nDoe Plumbing, Inc.\r\n", {"Jane", "Doe Plumbing", "Inc."}},
        {"Jane\r\n\"Doe Plumbing, Inc.\"\r\n", {"Jane", "Doe Plumbing, Inc."}},
        {"  Jane Doe  \r\n\"  Doe  \"\r\n", {"Jane Doe", "  Doe  "}},
        {"\r\nDoe Plumbing\r\n", {"", "Doe Plumbing"}},
        {"   \r\nx", {"", "x"}},
        {"\tx \t y \r\n", {"x \t y"}},
        // Lines ended by a line feed alone run together.
        {"Jane Doe\nDoe Plumbing\n", {"Jane DoeDoe Plumbing"}},
        {"a\n\n\rb,c", {"ab", "c"}},
        // Quoted items hold line ends and commas; what follows the quote decides.
        {"\"a,\r\nb\",\"c\"\r\n", {"a,\r\nb", "c"}},
        {"\"a\"  ,\"b\"", {"a", "b"}},
        {"\"a\"x,y", {"a", "x", "y"}},
        {"\"open to the end", {"open to the end"}},
        {"\"\",\"\"\r\n", {"", ""}},
        // Byte 0 is dropped, inside quotes too; Ctrl-Z ends the data.
        {std::string_view("a\0b,\"c\0d\"", 9), {"ab", "cd"}},
        {"a,b\r\n\x1a\"c\",\"d\"\r\n", {"a", "b"}},
        {"a\x1a", {"a"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(items(c.data), c.expected) << "data: " << c.data;
}

TEST(ItemReader, ConsumesExactlyTheItemsBytes) {
    DataReader in = DataReader::of("\"a\"\r\nb\r\n\"c\"\rd");
    EXPECT_EQ(readItem(in), "a");
    EXPECT_EQ(in.peek(), 'b');
    EXPECT_EQ(readItem(in), "b");
    EXPECT_EQ(in.peek(), '"');
    EXPECT_EQ(readItem(in), "c");
    EXPECT_EQ(in.peek(), 'd') << "a carriage return without a line feed is consumed alone";
}

TEST(ItemReader, EverythingAfterTheMarkReadsAsTheEnd) {
    DataReader in = DataReader::of("x\x1ay");
    EXPECT_EQ(readItem(in), "x");
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(in.atEnd());
    EXPECT_THROW(readItem(in), Failure);
}

TEST(ItemReader, ReadsAcrossBufferRefills) {
    std::string data;
    for (int i = 0; i < 2000; ++i) data += "\"entry " + std::to_string(i) + "\",\"second\"\r\n";
    Items got = items(data);
    ASSERT_EQ(got.size(), 4000u);
    EXPECT_EQ(got[3998], "entry 1999");
    EXPECT_EQ(got[3999], "second");

    // A quoted item longer than any buffer, with 0s to drop on both sides of a refill.
    std::string longLine(10'000, 'x');
    std::string stored = longLine;
    stored.insert(4095, 1, '\0');
    stored.insert(9000, 2, '\0');
    EXPECT_EQ(items("\"" + stored + "\",\"b\"\r\n"), (Items{longLine, "b"}));
}

}  // namespace
}  // namespace erkp::console
