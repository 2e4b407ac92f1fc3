// The entry tables: lines kept in list order in one block of text.
#include <gtest/gtest.h>

#include "program/entry_tables.h"

namespace erkp {
namespace {

TEST(EntryTables, KeepEachEntrysTwoLines) {
    EntryTables t;
    t.setFirst(1, "buy milk");
    t.setSecond(1, "");
    t.setFirst(2, "call Bob");
    t.setSecond(2, "at 3");
    EXPECT_EQ(t.first(1), "buy milk");
    EXPECT_EQ(t.second(1), "");
    EXPECT_EQ(t.first(2), "call Bob");
    EXPECT_EQ(t.second(2), "at 3");
    EXPECT_EQ(t.first(3), "") << "past the last line";
}

TEST(EntryTables, RewritingALineDropsTheLinesAfterIt) {
    EntryTables t;
    t.setFirst(1, "a");
    t.setSecond(1, "b");
    t.setFirst(2, "a line refused for its length");
    t.setFirst(2, "c");  // typed again
    t.setSecond(2, "d");
    EXPECT_EQ(t.first(2), "c");
    EXPECT_EQ(t.second(2), "d");

    t.setFirst(1, "new list");  // a new list from entry 1
    EXPECT_EQ(t.first(1), "new list");
    EXPECT_EQ(t.second(1), "");
    EXPECT_EQ(t.first(2), "");
}

TEST(EntryTables, ALineWrittenPastTheEndLeavesEmptyLinesBetween) {
    EntryTables t;
    t.setSecond(3, "z");
    EXPECT_EQ(t.first(1), "");
    EXPECT_EQ(t.first(3), "");
    EXPECT_EQ(t.second(3), "z");
}

}  // namespace
}  // namespace erkp
