// The scan of a list being loaded: its plain records, "first","second" CR LF
// with no byte 0 in it, taken from the text block straight into the entry
// tables, 16, 32 or 64 bytes at a time as the processor allows.  The loader
// reads every other entry itself.
#pragma once

// These are also every header that the kernels' shared template (generic.h)
// uses: it is included inside their target regions, where a header would
// have its inline functions compiled for the wider processor.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/item_reader.h"
#include "lists/list_file.h"
#include "program/entry_tables.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Processors with AVX2 or AVX-512 look at 32 or 64 bytes at a time, chosen
// when the program runs.
#define ERKP_WIDE_SCAN 1
#endif

namespace erkp::lists::scan {

// Room kept after the data, so that the last bytes can be looked at 64 at a
// time.
inline constexpr std::size_t kPadding = 128;
// What is gone over for its quotes at once.
inline constexpr std::size_t kStretch = 4096;
// Beyond this a list's text grows as it is read rather than all at once.
inline constexpr std::uint64_t kLargestReservation = std::uint64_t{256} << 20;

// The list's text as far as it has been read, in the block the entry tables
// keep, and how far the entries have been taken from it.
struct Text {
    Text(EntryTables& tables, std::uint64_t fileSize)
        : entries(tables), expected(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kLargestReservation))) {}

    // Room for `most` more lines, `at` bytes into the list.
    EntryTables::Line* roomForLines(std::size_t most, std::size_t at);

    EntryTables& entries;
    // The room the text is given at once: the file's size as it was opened,
    // up to the largest reservation.
    const std::size_t expected;
    char* block = nullptr;
    std::size_t end = 0;   // the data in the block; nothing after it is data
    bool ended = false;    // no more to read: the end of the file or a mark
    // Where the data has not yet been looked at for the mark: the scan
    // looks at what it goes over, and the rest is looked at before the
    // item reader is given it.
    std::size_t checked = 0;
    std::size_t record = 0;  // where the next entry begins
    std::size_t count = 0;   // entries loaded

    // The places of the quotes of the stretch gone over, with those of a
    // record begun before it; room for 64 more, as a window's kernel needs.
    std::array<std::uint32_t, kStretch + 3 + 64> quotes;
};

// Takes the plain records from text.record on, in the widest way the
// processor has or the one asked for; false at an entry that is not one,
// true when the data read so far is used up.
bool plainRecords(Text& text);

// The same, each in one way.
bool sse2(Text& text);
#if ERKP_WIDE_SCAN
bool avx2(Text& text);
bool avx512(Text& text);
#endif

}  // namespace erkp::lists::scan
