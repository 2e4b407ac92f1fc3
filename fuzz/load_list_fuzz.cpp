// Load list on arbitrary files: it fails only with "Input past end of file",
// closes the file however it ends, and reads the same entries as the item
// reader alone does, whether the file comes a buffer at a time or in short
// reads, and whichever way it goes over the bytes.  And every list Save list
// writes, of lines without double quotes, loads back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/item_reader.h"
#include "lists/list_file.h"
#include "platform/failure.h"
#include "program/entry_tables.h"
#include "testing/memory_files.h"

namespace {

using erkp::testing::MemoryFiles;

constexpr std::string_view kListFile = "TD122493.DAT";

// The files and the tables a list goes between.
struct Planner {
    MemoryFiles files;
    erkp::EntryTables entries;
};

// The entries loaded, or the failure; what was loaded before a failure stays.
struct Loaded {
    std::vector<std::string> lines;
    int count = -1;
    int failure = 0;
    friend bool operator==(const Loaded&, const Loaded&) = default;
};

// The lines of the first `entries` entries of the tables.
std::vector<std::string> linesOf(const erkp::EntryTables& tables, std::size_t entries) {
    std::vector<std::string> lines;
    for (std::size_t k = 1; k <= entries; ++k) {
        lines.emplace_back(tables.first(k));
        lines.emplace_back(tables.second(k));
    }
    return lines;
}

// Every item takes at least one byte, so a file never holds more entries than bytes.
Loaded load(Planner& planner, std::size_t bytes) {
    Loaded loaded;
    try {
        loaded.count = erkp::lists::loadList(planner.files, kListFile, planner.entries);
    } catch (const erkp::Failure& failure) {
        loaded.failure = failure.number();
        if (loaded.failure != erkp::kInputPastEnd) std::abort();
    }
    if (planner.files.openCount() != 0) std::abort();
    loaded.lines = linesOf(planner.entries, bytes + 1);
    return loaded;
}

// The same file read item by item with the item reader alone, as the
// format's rules say it is read.
Loaded byTheItemReader(std::string_view content) {
    erkp::EntryTables tables;
    Loaded loaded;
    erkp::console::DataReader in = erkp::console::DataReader::of(content);
    std::size_t k = 1;
    try {
        while (!in.atEnd()) {
            tables.setFirst(k, erkp::console::readItem(in));
            tables.setSecond(k, erkp::console::readItem(in));
            ++k;
        }
        loaded.count = static_cast<int>(k - 1);
    } catch (const erkp::Failure& failure) {
        loaded.failure = failure.number();
    }
    loaded.lines = linesOf(tables, content.size() + 1);
    return loaded;
}

// Each way of going over the bytes that the processor has.
void arbitraryFile(std::string_view content) {
    const Loaded expected = byTheItemReader(content);
    for (int way = 0; way <= static_cast<int>(erkp::lists::widestLoadScan()); ++way) {
        erkp::lists::useLoadScan(static_cast<erkp::lists::LoadScan>(way));
        Planner whole, uneven;
        whole.files.disk[std::string(kListFile)] = content;
        uneven.files.disk[std::string(kListFile)] = content;
        for (std::size_t i = 0; i < 8 && i < content.size(); ++i)
            uneven.files.readLengths.push_back(static_cast<unsigned char>(content[i]) % 5 + 1);
        if (load(whole, content.size()) != expected || load(uneven, content.size()) != expected) std::abort();
    }
}

void roundTrip(std::string_view text) {
    // Lines separated by byte 255; the bytes the format cannot hold are left out.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\xff') lines.emplace_back();
        else if (c != '"' && c != '\0' && c != '\x1a') lines.back().push_back(c);
    }
    if (lines.size() % 2 != 0) lines.emplace_back();

    Planner writer;
    const std::size_t entries = lines.size() / 2;
    for (std::size_t k = 1; k <= entries; ++k) {
        writer.entries.setFirst(k, lines[2 * k - 2]);
        writer.entries.setSecond(k, lines[2 * k - 1]);
    }
    erkp::lists::saveList(writer.files, kListFile, writer.entries, static_cast<int>(entries));

    Planner reader;
    reader.files.disk = writer.files.disk;
    const Loaded loaded = load(reader, entries);
    if (loaded.failure != 0 || loaded.count != static_cast<int>(entries)) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (loaded.lines[i] != lines[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] & 1) roundTrip(rest);
    else arbitraryFile(rest);
    return 0;
}
