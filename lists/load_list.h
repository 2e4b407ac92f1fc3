// Load list's reader, for the operation in list_file.cpp that opens the file.
#pragma once

#include "platform/files.h"
#include "program/entry_tables.h"

namespace erkp::lists {

// Reads every entry of the open list file into slots 1 to n of the entry
// tables, which grow to hold them, and returns n.  What was read before a
// failure stays in the tables.
[[nodiscard]] int loadEntries(platform::Files& files, int file, EntryTables& entries);

}  // namespace erkp::lists
