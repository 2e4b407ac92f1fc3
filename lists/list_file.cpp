#include "lists/list_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "console/item_reader.h"
#include "console/open_file.h"
#include "lists/load_list.h"

namespace erkp::lists {

using platform::Access;
using platform::IfMissing;
using platform::Sharing;

namespace {

// An end-of-file mark further back than this is not looked for by an append.
using platform::kMarkWindow;
static_assert(platform::kEndOfFileMark == console::DataReader::kEndOfFileMark);

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void appendRecord(std::string& out, std::string_view first, std::string_view second) {
    out += '"';
    out += first;
    out += "\",\"";
    out += second;
    out += "\"\r\n";
}

// Opens the list file in compatibility mode with the first access of the
// list that is not refused, and says which one that was; a refusal that is
// not among those to go past is the answer.
Access openFirstAllowed(std::optional<console::OpenFile>& file, platform::Files& files, std::string_view name,
                        std::initializer_list<Access> accesses, std::initializer_list<int> refusals) {
    for (auto access = accesses.begin();; ++access) {
        try {
            file.emplace(files, name, *access, Sharing::Compatibility, IfMissing::Create);
            return *access;
        } catch (const Failure& failure) {
            bool refused = std::find(refusals.begin(), refusals.end(), failure.number()) != refusals.end();
            if (!refused || access + 1 == accesses.end()) throw;
        }
    }
}

// Puts the file back as it was before an append that failed part-way: its
// old length, and the old bytes where the record began over the mark.  The
// failure that made it necessary is the one reported, so this one's own
// failures are not.
void undoAppend(platform::Files& files, int file, std::uint64_t oldSize, std::uint64_t at,
                std::span<const std::uint8_t> overwritten) {
    try {
        files.truncate(file, oldSize);
        if (!overwritten.empty()) {
            files.seek(file, at);
            files.write(file, overwritten);
        }
    } catch (const Failure&) {
    }
}

// The bytes of the file from one offset to another, as far as it has them.
std::vector<std::uint8_t> readRange(platform::Files& files, int file, std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
    files.seek(file, from);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = files.read(file, std::span(bytes).subspan(got));
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

// The offset of the file's first mark before the end given, if any.
std::optional<std::uint64_t> firstMark(platform::Files& files, int file, std::uint64_t end) {
    std::array<std::uint8_t, 4096> piece{};
    files.seek(file, 0);
    for (std::uint64_t at = 0; at < end;) {
        const std::size_t n =
            files.read(file, std::span(piece).first(static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at))));
        if (n == 0) break;
        const auto mark = std::find(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n), platform::kEndOfFileMark);
        if (mark != piece.begin() + static_cast<std::ptrdiff_t>(n)) return at + static_cast<std::uint64_t>(mark - piece.begin());
        at += n;
    }
    return std::nullopt;
}

// No list ends in more marks than an append looks back over, but a rewrite
// in place that was cut short leaves one so (files.h): the list then ends at
// the file's first mark, which an append must write over to be seen.  That
// mark's offset, with the bytes from it on in behind, for putting back
// should the append fail; none where the file ends otherwise.
std::optional<std::uint64_t> markLeftBehind(platform::Files& files, int file, std::uint64_t start,
                                            std::span<const std::uint8_t> window, std::vector<std::uint8_t>& behind) {
    const auto isMark = [](std::uint8_t byte) { return byte == platform::kEndOfFileMark; };
    if (start == 0 || !std::all_of(window.begin(), window.end(), isMark)) return std::nullopt;
    const std::vector<std::uint8_t> before = readRange(files, file, start - 1, start);
    if (before.empty() || !isMark(before[0])) return std::nullopt;
    const std::optional<std::uint64_t> mark = firstMark(files, file, start);
    if (mark) behind = readRange(files, file, *mark, start + window.size());
    return mark;
}

}  // namespace

std::string entryRecord(std::string_view first, std::string_view second) {
    std::string record;
    record.reserve(first.size() + second.size() + 7);
    appendRecord(record, first, second);
    return record;
}

void prepareListFile(platform::Files& files, std::string_view name) {
    std::optional<console::OpenFile> file;
    openFirstAllowed(file, files, name, {Access::ReadWrite, Access::Write, Access::Read},
                     {kPathFileAccessError, kPermissionDenied});
    file->close();
}

void saveList(platform::Files& files, std::string_view name, const EntryTables& entries, int last) {
    const std::size_t end = static_cast<std::size_t>(std::max(last, 0)) + 1;
    std::size_t length = 0;
    for (std::size_t k = 1; k < end; ++k) length += entries.first(k).size() + entries.second(k).size() + 7;
    std::string content;
    content.reserve(length);
    for (std::size_t k = 1; k < end; ++k) appendRecord(content, entries.first(k), entries.second(k));

    files.replace(name, bytesOf(content));
}

void appendEntry(platform::Files& files, std::string_view name, std::string_view first, std::string_view second) {
    std::optional<console::OpenFile> file;
    // The write position cannot be found without reading.  A list held by
    // another copy is the answer: a write-only open after that copy has let
    // go would only turn its 70 into 75.
    if (openFirstAllowed(file, files, name, {Access::ReadWrite, Access::Write}, {kPathFileAccessError}) ==
        Access::Write)
        throw Failure(kPathFileAccessError);
    const int n = file->number();

    const std::uint64_t size = files.size(n);
    const std::uint64_t start = size > kMarkWindow ? size - kMarkWindow : 0;
    std::array<std::uint8_t, kMarkWindow> tail{};
    std::size_t tailSize = 0;
    if (size > 0) {
        files.seek(n, start);
        const std::size_t wanted = static_cast<std::size_t>(size - start);
        while (tailSize < wanted) {
            std::size_t got = files.read(n, std::span(tail).subspan(tailSize, wanted - tailSize));
            if (got == 0) break;
            tailSize += got;
        }
    }
    const std::span<const std::uint8_t> window = std::span(tail).first(tailSize);
    const std::size_t mark = static_cast<std::size_t>(
        std::find(window.begin(), window.end(), console::DataReader::kEndOfFileMark) - window.begin());
    std::vector<std::uint8_t> behind;
    const std::optional<std::uint64_t> leftBehind = markLeftBehind(files, n, start, window, behind);
    const std::uint64_t at = leftBehind ? *leftBehind : mark == tailSize ? size : start + mark;

    const std::string record = entryRecord(first, second);
    // Over a mark, what the record does not cover would be read as data
    // after it; it could never be read before, so it goes, unless a mark
    // still follows the record and keeps it out of sight.  What a rewrite
    // cut short left goes whole.
    const std::uint64_t end = at + record.size();
    const bool cut = end < size && (leftBehind || (mark != tailSize && window[static_cast<std::size_t>(end - start)] !=
                                                                           console::DataReader::kEndOfFileMark));
    try {
        files.seek(n, at);
        files.write(n, bytesOf(record));
        if (cut) files.truncate(n, end);
        files.flush(n);
    } catch (const Failure&) {
        undoAppend(files, n, size, at, leftBehind ? std::span<const std::uint8_t>(behind) : window.subspan(mark));
        throw;
    }
    file->close();
}

int loadList(platform::Files& files, std::string_view name, EntryTables& entries) {
    console::OpenFile file(files, name, Access::Read, Sharing::DenyWrite, IfMissing::Fail);
    const int count = loadEntries(files, file.number(), entries);
    file.close();
    return count;
}

}  // namespace erkp::lists
