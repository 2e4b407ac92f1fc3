// The day-list file: its bytes, and the four operations on the real files in
// a fresh folder, with failures made on command where the disk cannot be
// made to fail.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <filesystem>
#include <functional>
#include <vector>

#include "program/state.h"
#include "platform/failure.h"
#include "lists/list_file.h"
#include "testing/file_calls.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

// Checks day-list files by their bytes on a real disk: the shape of a record, and how save, load,
// prepare and append treat good, odd, locked and failing files. A test writes raw bytes or fills
// the tables, runs an operation, then compares the file, the tables or the failure number with
// what it expects. Failures set with failOn must be in place before the operation and are counted
// from that moment. The entry count is held apart from the tables, so a save is told it and a load
// returns it.
struct Entry {
    std::string first, second;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
        return os << '[' << e.first << "|" << e.second << ']';
    }
};
using Entries = std::vector<Entry>;

// The load scan is set outside the fixture's own members, so the destructor puts the widest one
// back: a check that left everyWay by an exception would otherwise hand a narrower scan to the
// tests after it.
class ListFileTest : public ::testing::Test {
protected:
    ListFileTest() { state.listFileName = "TD122493.DAT"; }
    ~ListFileTest() override { lists::useLoadScan(lists::widestLoadScan()); }

    // Runs the check with every way Load list can go over the bytes on
    // this processor.
    static void everyWay(const std::function<void()>& check) {
        // The ways must be numbered from 0 without gaps, since the loop casts a plain int to the
        // enum. Way 0 goes over 16 bytes, way 1 over 32, way 2 over 64. A fatal assertion returns
        // from the check alone, so the wider ways still run.
        for (int way = 0; way <= static_cast<int>(lists::widestLoadScan()); ++way) {
            SCOPED_TRACE("going over " + std::to_string(16 << way) + " bytes at a time");
            lists::useLoadScan(static_cast<lists::LoadScan>(way));
            check();
        }
    }

    std::string file() const { return program.dir.read("TD122493.DAT"); }
    void give(std::string_view bytes) const { program.dir.write("TD122493.DAT", bytes); }

    // Slots count from 1, so entries[0] goes to slot 1. The entry count is not touched: a save
    // after this has to be told how many slots to write.
    void type(const Entries& entries) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            state.entries.setFirst(k + 1, entries[k].first);
            state.entries.setSecond(k + 1, entries[k].second);
        }
    }
    // Slots 1 to the entry count, as the last load left them.
    Entries loaded() const {
        Entries out;
        for (int k = 1; k <= state.entryCount; ++k) out.push_back(entry(static_cast<std::size_t>(k)));
        return out;
    }
    Entry entry(std::size_t k) const {
        return {std::string(state.entries.first(k)), std::string(state.entries.second(k))};
    }
    Entries load() {
        state.entryCount = lists::loadList(state.machine.files, state.listFileName, state.entries);
        return loaded();
    }
    // The files of the current directory.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(program.dir.path()))
            if (!e.is_directory()) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Must stand before state, which is built from program.services: members are made in the order
    // of their declarations.
    ProgramRun program{std::nullopt};
    ProgramState state{program.services};
};

// Uses the same entryRecord that is under test, so a comparison with this proves which records are
// there and in what order. The bytes of a single record are pinned by the literals in the
// EntryRecord test.
std::string records(const Entries& entries) {
    std::string out;
    for (const Entry& e : entries) out += lists::entryRecord(e.first, e.second);
    return out;
}

// ---------------------------------------------------------------- format

TEST(EntryRecord, IsTheTwoLinesInQuotesWithNothingAddedOrEscaped) {
    // A record costs 7 bytes besides its text: four quotes, a comma, CR and LF. Lengths in the
    // later tests rest on that figure.
    EXPECT_EQ(lists::entryRecord("", ""), std::string("\x22\x22\x2C\x22\x22\x0D\x0A"));
    EXPECT_EQ(lists::entryRecord("AB", ""), std::string("\x22\x41\x42\x22\x2C\x22\x22\x0D\x0A"));
    EXPECT_EQ(lists::entryRecord(" a, b ", "\x82t\xE9"), "\" a, b \",\"\x82t\xE9\"\r\n");
}

// ---------------------------------------------------------------- save and load

TEST_F(ListFileTest, SavedEntriesLoadBackExactly) {
    const Entries entries = {
        {"", ""},
        {"AB", ""},
        {"Call the plumber, then the bank", "  leading and trailing blanks  "},
        {",,,", " , "},
        {"\x82\x9C\xB0\xDB", std::string(66, 'x')},
    };
    type(entries);
    lists::saveList(state.machine.files, state.listFileName, state.entries, 5);
    EXPECT_EQ(file(), records(entries));
    // A literal, so that an error in entryRecord cannot hide on both sides: 7 bytes for the first
    // record and 9 for the second make 16.
    EXPECT_EQ(file().substr(0, 16), std::string("\"\",\"\"\r\n\"AB\",\"\"\r\n"));
    EXPECT_EQ(load(), entries);
}

TEST_F(ListFileTest, SaveReplacesTheWholeOldList) {
    Entries ten;
    for (int i = 1; i <= 10; ++i) ten.push_back({"entry " + std::to_string(i), "line two"});
    give(records(ten));
    type(ten);
    lists::saveList(state.machine.files, state.listFileName, state.entries, 3);
    EXPECT_EQ(file(), records({ten[0], ten[1], ten[2]}));

    // A count of 0 still leaves a file, of no bytes, and no helper file may stay beside it.
    lists::saveList(state.machine.files, state.listFileName, state.entries, 0);
    EXPECT_TRUE(program.dir.exists("TD122493.DAT"));
    EXPECT_EQ(file(), "");
    EXPECT_EQ(names(), std::vector<std::string>({"TD122493.DAT"}));
}

TEST_F(ListFileTest, LoadReadsFilesMadeByOtherMeansAsTheItemReaderDoes) {
    struct Case {
        const char* what;
        std::string bytes;
        Entries entries;
        int failure = 0;
    };
    // Items pair up whatever line they stand on: "a","b","c" and then "d" make (a, b) and (c, d).
    // The data may end between entries, but a blank line there begins a new entry and fails. In
    // the quote case the first item ends at the second quote; hi"" is then read unquoted up to the
    // comma; "x" begins an entry that finds no second item, so the load fails with one entry
    // stored. Bytes that hold NULs need an explicit length.
    const Case cases[] = {
        {"no last line end", "\"a\",\"b\"\r\n\"c\",\"d\"", {{"a", "b"}, {"c", "d"}}},
        {"a blank line at the end", "\"a\",\"b\"\r\n\"c\",\"d\"\r\n\r\n", {{"a", "b"}, {"c", "d"}}, 62},
        {"a last line of one item", "\"a\",\"b\"\r\n\"c\"\r\n", {{"a", "b"}}, 62},
        {"an end-of-file mark", "\"a\",\"b\"\r\n\x1a\"c\",\"d\"\r\n", {{"a", "b"}}},
        {"nothing but the mark", "\x1a\"a\",\"b\"\r\n", {}},
        {"NUL bytes", std::string("\"a\0b\",\0\"c\"\r\n\0", 14), {{"ab", "c"}}, 62},
        {"three items on a line", "\"a\",\"b\",\"c\"\r\n\"d\"\r\n", {{"a", "b"}, {"c", "d"}}},
        {"unquoted items", "  plain one ,  two  \r\nx,y", {{"plain one", "two"}, {"x", "y"}}},
        // The format has no escape: a quote inside a line throws every item
        // after it out of step.
        {"a quote inside a line", "\"say \"hi\"\",\"x\"\r\n", {{"say ", "hi\"\""}}, 62},
        {"an unclosed quote and NULs far past a stretch", "\"" + std::string(20000, '\0'), {}, 62},
        {"blanks and NULs longer than a read before the first record",
         std::string(5000, ' ') + std::string(3000, '\0') + "\"a\",\"b\"\r\n", {{"a", "b"}}},
        {"plain records around odd ones, far into a long list",
         [] {
             std::string bytes;
             // 3,000 records of 15 to 18 bytes come to 52,890, well past the first read of 4 KiB,
             // so the odd records are met in the second read after a long plain run.
             for (int i = 0; i < 3000; ++i) bytes += lists::entryRecord("plain " + std::to_string(i), "x");
             return bytes + "odd,one\r\n" + std::string("\"n\0ul\",\"y\"\r\n", 12) + "\"end\",\"z\"\r\n";
         }(),
         [] {
             Entries entries;
             for (int i = 0; i < 3000; ++i) entries.push_back({"plain " + std::to_string(i), "x"});
             entries.push_back({"odd", "one"});
             entries.push_back({"nul", "y"});
             entries.push_back({"end", "z"});
             return entries;
         }()},
        {"a mark far into a long list, between records",
         [] {
             std::string bytes;
             for (int i = 0; i < 3000; ++i) bytes += lists::entryRecord("plain " + std::to_string(i), "x");
             // The mark stands at offset 52,890 of 352,907 bytes, and the first two reads cover
             // 266,240. Without the mark, the record behind it would load and the blanks would
             // then fail as the start of another entry.
             return bytes + "\x1a" + lists::entryRecord("after", "mark") + std::string(300000, ' ');
         }(),
         [] {
             Entries entries;
             for (int i = 0; i < 3000; ++i) entries.push_back({"plain " + std::to_string(i), "x"});
             return entries;
         }()},
        {"a mark far into a long list, inside a line",
         [] {
             std::string bytes;
             for (int i = 0; i < 3000; ++i) bytes += lists::entryRecord("plain " + std::to_string(i), "x");
             // The mark ends an open item too: the second line is kept as "in" though its closing
             // quote lies behind the mark, and the load succeeds.
             return bytes + "\"end\",\"in\x1aside\"\r\n" + lists::entryRecord("after", "mark");
         }(),
         [] {
             Entries entries;
             for (int i = 0; i < 3000; ++i) entries.push_back({"plain " + std::to_string(i), "x"});
             entries.push_back({"end", "in"});
             return entries;
         }()},
    };
    everyWay([&] {
        for (const Case& c : cases) {
            give(c.bytes);
            state.entryCount = -1;
            EXPECT_EQ(failureOf([&] { state.entryCount = lists::loadList(state.machine.files, state.listFileName, state.entries); }), c.failure) << c.what;
            if (c.failure == 0) {
                EXPECT_EQ(loaded(), c.entries) << c.what;
            } else {
                EXPECT_EQ(state.entryCount, -1) << c.what << ": the count is not set by a failed load";
                // Entries stored before the failure are not taken back, so after a failed load the
                // tables may hold new entries in front of old ones.
                for (std::size_t k = 0; k < c.entries.size(); ++k)
                    EXPECT_EQ(entry(k + 1), c.entries[k]) << c.what;
            }
            // An open that denies reading cannot share the file with a load that still holds it,
            // and number 1 has to have been given back. The close below frees both for the next
            // case.
            EXPECT_EQ(program.files.open("TD122493.DAT", platform::Access::Write, platform::Sharing::DenyRead,
                                         platform::IfMissing::Fail),
                      1)
                << c.what << ": the file was closed";
            program.files.close(1);
        }
    });
}

// With d at 0 the probe starts exactly on the cut, with d at its full length it ends there, and in
// between each of its bytes is once the first one after the cut.
TEST_F(ListFileTest, ARecordLoadsTheSameWhereverTheReadsOfALongListCutIt) {
    // Lists are read 4 KiB first, then 256 KiB at a time; the probe starts
    // d bytes before the end of the first or the second piece, for every d
    // that cuts it.
    struct Probe {
        std::string bytes;
        Entry entry;
    };
    // Besides a plain record there are a NUL inside an item, a NUL between CR and LF, and blanks
    // around the comma, so the cut also falls next to bytes that a load has to drop.
    const Probe probes[] = {
        {"\"probe, one\",\"two\"\r\n", {"probe, one", "two"}},
        {std::string("\"a\0b\",\"c\"\r\n", 11), {"ab", "c"}},
        {std::string("\"a\",\"c\"\r\0\n", 10), {"a", "c"}},
        {"\"x\" , \"y\"\r\n", {"x", "y"}},
    };
    everyWay([&] {
        for (const std::size_t piece : {std::size_t{4096}, std::size_t{4096 + 256 * 1024}}) {
            for (const Probe& probe : probes) {
                for (std::size_t d = 0; d <= probe.bytes.size(); ++d) {
                    Entries expected;
                    std::string bytes;
                    // Fillers of 100 bytes, the first one longer, up to piece - d.
                    const std::size_t fill = piece - d;
                    // Takes up the remainder, so that the other fillers can be 100 bytes long. For
                    // a cut at 4,096 and d at 0, fill is 4,096 and first is 196: 189 letters and
                    // the 7 bytes around them. That leaves 3,900 bytes for 39 more records.
                    std::size_t first = 100 + fill % 100;
                    for (std::size_t at = 0; at < fill; at = bytes.size()) {
                        const std::size_t length = (at == 0 ? first : 100) - 7;
                        expected.push_back({std::string(length, 'f'), ""});
                        bytes += lists::entryRecord(expected.back().first, "");
                    }
                    ASSERT_EQ(bytes.size(), fill);
                    // The record behind the probe shows that the load is still in step after the
                    // cut.
                    bytes += probe.bytes + lists::entryRecord("last", "entry");
                    expected.push_back(probe.entry);
                    expected.push_back({"last", "entry"});
                    give(bytes);
                    ASSERT_EQ(load(), expected)
                        << "probe " << &probe - probes << ", cut " << d << " bytes before " << piece;
                }
            }
        }
    });
}

// A file of no bytes is a list of no entries and loads, unlike a file of blanks, which begins an
// entry and runs out. Slot 1 keeps its text while the count goes from 7 to 0, so the count alone
// tells which slots belong to the list.
TEST_F(ListFileTest, AnEmptyFileLoadsNoEntriesAndTouchesNoSlot) {
    give("");
    type({{"older", "entry"}});
    state.entryCount = 7;
    EXPECT_EQ(load(), Entries{});
    EXPECT_EQ(state.entryCount, 0);
    EXPECT_EQ(state.entries.first(1), "older");
}

TEST_F(ListFileTest, AListOfNothingButBlanksFailsAndTouchesNoSlot) {
    // 6,000 blanks reach past the first read of 4,096 bytes, so the search for an item has to go
    // on into the next read before it fails.
    give(std::string(6000, ' ') + std::string(10, '\0'));
    type({{"older", "entry"}});
    EXPECT_EQ(failureOf([&] { state.entryCount = lists::loadList(state.machine.files, state.listFileName, state.entries); }),
              kInputPastEnd);
    EXPECT_EQ(entry(1), (Entry{"older", "entry"}));
}

TEST_F(ListFileTest, TheTablesGrowWithTheList) {
    Entries many;
    for (int i = 1; i <= 1200; ++i) many.push_back({"first " + std::to_string(i), "second " + std::to_string(i)});
    type(many);
    lists::saveList(state.machine.files, state.listFileName, state.entries, 1200);
    // With fresh tables, what is found afterwards can only have come from the file, and the load
    // has to make the room for 1,200 entries itself.
    state.entries = EntryTables();
    EXPECT_EQ(load(), many);
    EXPECT_EQ(state.entryCount, 1200);

    give(records({{"only", "one"}}));
    EXPECT_EQ(load(), (Entries{{"only", "one"}}));
    EXPECT_EQ(state.entryCount, 1);
}

TEST_F(ListFileTest, LoadingAMissingListIsFileNotFound) {
    EXPECT_EQ(failureOf([&] { state.entryCount = lists::loadList(state.machine.files, state.listFileName, state.entries); }), kFileNotFound);
    EXPECT_FALSE(program.dir.exists("TD122493.DAT"));
}

TEST_F(ListFileTest, ATypedDateThatIsNoFileNameIsBadFileName) {
    // A colon, a second dot and slashes can come in with the typed date. The empty folder at the
    // end shows that no operation made a file before refusing the name.
    for (const char* name : {"TD1:2493.DAT", "TD1.2493.DAT", "TD1/1/26.DAT"}) {
        state.listFileName = name;
        EXPECT_EQ(failureOf([&] { lists::prepareListFile(state.machine.files, state.listFileName); }), kBadFileName) << name;
        EXPECT_EQ(failureOf([&] { lists::saveList(state.machine.files, state.listFileName, state.entries, 0); }), kBadFileName) << name;
        EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "a", "b"); }), kBadFileName) << name;
        EXPECT_EQ(failureOf([&] { state.entryCount = lists::loadList(state.machine.files, state.listFileName, state.entries); }), kBadFileName) << name;
    }
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- prepare

TEST_F(ListFileTest, PrepareMakesAnEmptyFileOrLeavesTheOldOne) {
    // The name is given in small letters but the file must appear in capitals, which matters where
    // the file system tells them apart.
    state.listFileName = "td122493.dat";
    lists::prepareListFile(state.machine.files, state.listFileName);
    EXPECT_EQ(names(), std::vector<std::string>{"TD122493.DAT"});
    EXPECT_EQ(file(), "");

    give("\"a\",\"b\"\r\n\x1a junk");
    lists::prepareListFile(state.machine.files, state.listFileName);
    EXPECT_EQ(file(), "\"a\",\"b\"\r\n\x1a junk");
}

// Prepare stops at the first open that succeeds. Both path/file access error and permission denied
// lead on to the next way of opening; if the third is refused as well, the caller gets the
// failure.
TEST_F(ListFileTest, PrepareFallsBackToWriteOnlyThenReadOnly) {
    give("kept");
    program.failing.failOn(Operation::Open, 1, kPathFileAccessError);
    program.failing.failOn(Operation::Open, 2, kPermissionDenied);
    lists::prepareListFile(state.machine.files, state.listFileName);
    EXPECT_EQ(program.failing.calls(Operation::Open), 3);
    EXPECT_EQ(file(), "kept");

    program.failing.failOn(Operation::Open, 1, kPathFileAccessError);
    program.failing.failOn(Operation::Open, 2, kPathFileAccessError);
    program.failing.failOn(Operation::Open, 3, kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { lists::prepareListFile(state.machine.files, state.listFileName); }), kPathFileAccessError);

    // Only a refusal is worth another try.
    program.failing.failOn(Operation::Open, 1, kTooManyFiles);
    EXPECT_EQ(failureOf([&] { lists::prepareListFile(state.machine.files, state.listFileName); }), kTooManyFiles);
    // Three opens in the first round, three in the second and one in the third, where too many
    // open files ended the attempt at once.
    EXPECT_EQ(program.failing.calls(Operation::Open), 7);
}

// ---------------------------------------------------------------- append

TEST_F(ListFileTest, AppendAddsOneRecordAfterTheData) {
    lists::appendEntry(state.machine.files, state.listFileName, "first", "");
    EXPECT_EQ(file(), "\"first\",\"\"\r\n");

    const Entries three = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    give(records(three));
    lists::appendEntry(state.machine.files, state.listFileName, "d", "4");
    lists::appendEntry(state.machine.files, state.listFileName, "e, with a comma", " 5 ");
    EXPECT_EQ(file(), records(three) + records({{"d", "4"}, {"e, with a comma", " 5 "}}));
    EXPECT_EQ(state.entryCount, 0) << "append leaves the tables alone";
}

// An append starts its record on the first mark among the last 128 bytes, or at the end of the
// file if there is none. What the record does not cover stays if it begins with another mark,
// where a load stops anyway; left-over text is cut off, since a load would read it as entries.
TEST_F(ListFileTest, AppendWritesOverAMarkInTheLast128Bytes) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;  // once "new","x" is appended
    };
    const std::string old = records({{"old", "entry"}});
    const std::string long_(200, 'y');
    const std::string longEntry = records({{long_, ""}});
    const std::string added = records({{"new", "x"}});
    // The new record is 11 bytes, so it leaves 29 of 40 marks and 117 of 128. A mark and 20
    // letters are 21 bytes: 10 letters are left over and go. A mark and 10 letters are just
    // covered, so the second mark comes right behind the record and stays. A mark with 128 blanks
    // behind it is the 129th byte from the end, one too far to be found.
    const Case cases[] = {
        {"a mark at the end", old + "\x1a", old + added},
        {"padding longer than the record", old + std::string(40, '\x1a'), old + added + std::string(40 - 11, '\x1a')},
        {"bytes after the mark go", old + "\x1a" + std::string(20, 'z'), old + added},
        {"a mark right after the record stays", old + "\x1a" + std::string(10, 'z') + "\x1a", old + added + "\x1a"},
        {"bytes after a second mark stay", old + "\x1a" + std::string(10, 'z') + "\x1a" + "zz",
         old + added + "\x1a" + "zz"},
        {"a mark exactly 128 bytes from the end", longEntry + "\x1a" + std::string(127, '\x1a'),
         longEntry + added + std::string(117, '\x1a')},
        {"a mark further back", longEntry + "\x1a" + std::string(128, ' '), longEntry + "\x1a" + std::string(128, ' ') + added},
        {"a file that is only a mark", "\x1a", added},
    };
    for (const Case& c : cases) {
        give(c.before);
        lists::appendEntry(state.machine.files, state.listFileName, "new", "x");
        EXPECT_EQ(file(), c.after) << c.what;
    }

    // Over the mark, the next load sees the new entry; behind a mark further
    // back it stays out of sight.
    give(old + "\x1a");
    lists::appendEntry(state.machine.files, state.listFileName, "new", "x");
    EXPECT_EQ(load(), (Entries{{"old", "entry"}, {"new", "x"}}));
    give(longEntry + "\x1a" + std::string(128, ' '));
    lists::appendEntry(state.machine.files, state.listFileName, "new", "x");
    EXPECT_EQ(load(), (Entries{{long_, ""}}));
}

TEST_F(ListFileTest, AppendWritesOverWhatARewriteCutShortLeft) {
    // A list never ends in more marks than an append looks back over; a
    // rewrite in place that was killed leaves one so.
    const std::string list = records({{"a", "1"}, {"b", "2"}});
    const std::string junk = records({{"old", "entry"}, {"another", "old entry"}});
    const std::string added = records({{"new", "x"}});
    const std::string marks(129, '\x1a');
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // With 129 marks at the end, the record goes on the first mark in the file and what lies
    // behind it is cut, old records included. With 128 the usual rule holds: the record starts on
    // the first of those and leaves 117, which is marks.substr(12), 129 - 12.
    const Case cases[] = {
        {"a shorter list's mark, old bytes and marks", list + "\x1a" + junk + marks, list + added},
        {"marks that took the room of a longer list", list + marks, list + added},
        {"marks up to the old end", list + std::string(300, '\x1a'), list + added},
        {"128 marks are a mark in reach, as ever", list + "\x1a" + junk + marks.substr(1),
         list + "\x1a" + junk + added + marks.substr(12)},
    };
    for (const Case& c : cases) {
        give(c.before);
        lists::appendEntry(state.machine.files, state.listFileName, "new", "x");
        EXPECT_EQ(file(), c.after) << c.what;
    }

    // A failure puts every byte back.
    for (Operation failing : {Operation::Write, Operation::Truncate, Operation::Flush}) {
        give(cases[0].before);
        // A failing write lets 3 bytes of the record through first, so the old bytes under them
        // have to be put back.
        program.failing.failOn(failing, 1, kDiskFull, 3);
        EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "new", "x"); }), kDiskFull);
        EXPECT_EQ(file(), cases[0].before);
    }
}

TEST_F(ListFileTest, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
    const std::string old = records({{"old", "entry"}});
    struct Case {
        const char* what;
        std::string before;
        Operation operation;
        std::size_t bytesFirst;
    };
    // The record is 27 bytes. A mark and 30 letters are 31, so 4 bytes are left behind it; that is
    // what makes the last case reach a cut that can fail. A write that stops after 5 bytes at the
    // end has made the file longer, and it must shrink again.
    const Case cases[] = {
        {"disk full at the end", old, Operation::Write, 5},
        {"disk full over a mark", old + "\x1a" + std::string(30, 'z'), Operation::Write, 9},
        {"disk full at once", old + "\x1a", Operation::Write, 0},
        {"a failing flush", old + "\x1a", Operation::Flush, 0},
        {"a failing cut of the bytes behind the mark", old + "\x1a" + std::string(30, 'z'), Operation::Truncate, 0},
    };
    for (const Case& c : cases) {
        give(c.before);
        program.failing.failOn(c.operation, 1, kDiskFull, c.bytesFirst);
        EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "new entry", "second line"); }), kDiskFull)
            << c.what;
        EXPECT_EQ(file(), c.before) << c.what;
    }

#if !defined(_WIN32)
    // The same on a disk that really fills: a limit on file size.
    give(old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // The old list is 15 bytes, so the limit is 19 and 4 of the record's 27 bytes fit. A write
    // beyond the limit also raises SIGXFSZ, which ends the process unless it is ignored or
    // handled.
    limit.rlim_cur = old.size() + 4;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept and judged after the old limit is back, because the limit holds for the
    // whole process, a test report included.
    int failure = failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "new entry", "second line"); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(failure, kDiskFull);
    EXPECT_EQ(file(), old);
#endif
}

// An append has to read the end of the file to look for a mark, so being allowed to write is not
// enough: the second open succeeds here and the append is still refused.
TEST_F(ListFileTest, AppendOnAFileThatMayOnlyBeWrittenIsRefused) {
    give("kept");
    program.failing.failOn(Operation::Open, 1, kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "a", "b"); }), kPathFileAccessError);
    EXPECT_EQ(program.failing.calls(Operation::Open), 2) << "it tried write-only";
    EXPECT_EQ(file(), "kept");
    lists::appendEntry(state.machine.files, state.listFileName, "a", "b");
    EXPECT_EQ(file(), "kept\"a\",\"b\"\r\n") << "and closed the file";
}

TEST_F(ListFileTest, AnAppendKeptOutByAnotherCopyIsPermissionDeniedThoughThatCopyHasJustLetGo) {
    give("kept");
    // The other copy holds the list at the read-write open and is done by
    // the time a write-only open could be tried.
    program.failing.failOn(Operation::Open, 1, kPermissionDenied);
    // A write-only open that would now succeed must not turn this into a path/file access error,
    // which would blame the file and not the other copy.
    EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "a", "b"); }), kPermissionDenied);
    EXPECT_EQ(file(), "kept");
    lists::appendEntry(state.machine.files, state.listFileName, "a", "b");
    EXPECT_EQ(file(), "kept\"a\",\"b\"\r\n") << "and no file was left open";
}

TEST_F(ListFileTest, ReadOnlyListsAreRefusedAndKept) {
    give("\"a\",\"b\"\r\n");
    fs::permissions(program.dir.path() / "TD122493.DAT", fs::perms(0444));
    type({{"new", "list"}});
    {
        // Root passes over permission bits, so these checks need a user without that right, for
        // the length of this block.
        Unprivileged user(program.dir);
        EXPECT_EQ(failureOf([&] { lists::prepareListFile(state.machine.files, state.listFileName); }), 0) << "read-only is enough";
        EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "c", "d"); }), kPathFileAccessError);
        // On POSIX systems, putting a new file in the place of an old one needs rights to the
        // folder, not to the file, so a save has to look at the old list's own permissions.
        EXPECT_EQ(failureOf([&] { lists::saveList(state.machine.files, state.listFileName, state.entries, 1); }), kPathFileAccessError);
        EXPECT_EQ(load(), (Entries{{"a", "b"}}));
    }
    EXPECT_EQ(file(), "\"a\",\"b\"\r\n");
}

TEST_F(ListFileTest, AListInUseByAnotherCopyIsPermissionDenied) {
    give("\"a\",\"b\"\r\n");
    type({{"new", "list"}});
    // Another copy of the program loading the list...
    int loading = program.files.open("TD122493.DAT", platform::Access::Read, platform::Sharing::DenyWrite,
                                     platform::IfMissing::Fail);
    // This holder denies writing but not reading: append and save are refused, a second load gets
    // in, and prepare is left with its read-only try.
    EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "c", "d"); }), kPermissionDenied);
    EXPECT_EQ(failureOf([&] { lists::saveList(state.machine.files, state.listFileName, state.entries, 1); }), kPermissionDenied);
    EXPECT_EQ(load(), (Entries{{"a", "b"}})) << "two loads share the file";
    EXPECT_EQ(failureOf([&] { lists::prepareListFile(state.machine.files, state.listFileName); }), 0) << "prepare reads if it must";
    program.files.close(loading);

    // ...and one appending to it.
    int appending = program.files.open("TD122493.DAT", platform::Access::ReadWrite,
                                       platform::Sharing::Compatibility, platform::IfMissing::Fail);
    // This holder keeps readers out as well, so none of the three ways in which prepare opens the
    // file can succeed.
    EXPECT_EQ(failureOf([&] { state.entryCount = lists::loadList(state.machine.files, state.listFileName, state.entries); }), kPermissionDenied);
    EXPECT_EQ(failureOf([&] { lists::appendEntry(state.machine.files, state.listFileName, "c", "d"); }), kPermissionDenied);
    EXPECT_EQ(failureOf([&] { lists::prepareListFile(state.machine.files, state.listFileName); }), kPermissionDenied);
    program.files.close(appending);
    EXPECT_EQ(file(), "\"a\",\"b\"\r\n");
}

// A limit on file size fills the disk for real; Windows has none.
#if !defined(_WIN32)
TEST_F(ListFileTest, ASaveThatFillsTheDiskKeepsTheOldList) {
    const std::string old = records({{"old", "entry"}});
    give(old);
    // A record here is 127 bytes and 50 of them are 6,350, so the limit of 1,000 stops the save
    // part-way. A save that wrote straight over the old list would have destroyed it by then, and
    // one that used a second file has to remove it.
    Entries big(50, Entry{std::string(60, 'n'), std::string(60, 'm')});
    type(big);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int failure = failureOf([&] { lists::saveList(state.machine.files, state.listFileName, state.entries, 50); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(failure, kDiskFull);
    EXPECT_EQ(file(), old);
    EXPECT_EQ(names(), std::vector<std::string>{"TD122493.DAT"});
}
#endif

}  // namespace
}  // namespace erkp::testing
