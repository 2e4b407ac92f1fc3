// The day-list file: one record per entry, both lines in double quotes
// separated by a comma, ended by CR LF; and the four operations the list
// commands work on it with.  Each works on the named file, opens it with the
// next free file number and closes it before it returns.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "program/entry_tables.h"

namespace erkp::lists {

// "first","second" CR LF, byte for byte: nothing escaped, no blanks added.
std::string entryRecord(std::string_view first, std::string_view second);

// Makes sure the list file exists; a new one is empty, an existing one is
// left untouched.
void prepareListFile(platform::Files& files, std::string_view name);

// Gives the list file exactly the records of slots 1 to last of the entry
// tables, in one step: a failure leaves the old list as it was.
void saveList(platform::Files& files, std::string_view name, const EntryTables& entries, int last);

// Adds one record after the list's data, over an end-of-file mark within its
// last 128 bytes; creates the file when it is missing.  A failure leaves the
// file as it was.
void appendEntry(platform::Files& files, std::string_view name, std::string_view first, std::string_view second);

// Reads every entry into slots 1 to n of the entry tables, which grow to hold
// them, and returns n.  What was read before a failure stays in the tables.
[[nodiscard]] int loadList(platform::Files& files, std::string_view name, EntryTables& entries);

// The ways Load list can go over a file's bytes, each taking the same
// entries: 16 bytes at a time (or one by one), 32, or 64 with the places of
// the quotes packed by the processor.  It takes the widest the processor
// has, unless a narrower one is asked for, as the tests do to compare them.
enum class LoadScan { kNarrow, kWide, kWidest };
LoadScan widestLoadScan();
void useLoadScan(LoadScan way);  // no wider than widestLoadScan()

}  // namespace erkp::lists
