#include "lists/list_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "platform/failure.h"
#include "console/item_reader.h"
#include "console/open_file.h"
#include "lists/load_list.h"

namespace erkp::lists {

using platform::Access;
using platform::IfMissing;
using platform::Sharing;

namespace {

// An end-of-file mark further back than this is not looked for by an append.
constexpr std::size_t kMarkWindow = 128;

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
// list that is not refused, and says which one that was.
Access openFirstAllowed(std::optional<console::OpenFile>& file, platform::Files& files, std::string_view name,
                        std::initializer_list<Access> accesses) {
    for (auto access = accesses.begin();; ++access) {
        try {
            file.emplace(files, name, *access, Sharing::Compatibility, IfMissing::Create);
            return *access;
        } catch (const Failure& failure) {
            bool refused = failure.number() == kPathFileAccessError ||
                           failure.number() == kPermissionDenied;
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

}  // namespace

std::string entryRecord(std::string_view first, std::string_view second) {
    std::string record;
    record.reserve(first.size() + second.size() + 7);
    appendRecord(record, first, second);
    return record;
}

void prepareListFile(platform::Files& files, std::string_view name) {
    std::optional<console::OpenFile> file;
    openFirstAllowed(file, files, name, {Access::ReadWrite, Access::Write, Access::Read});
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
    // The write position cannot be found without reading.
    if (openFirstAllowed(file, files, name, {Access::ReadWrite, Access::Write}) == Access::Write)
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
    const std::uint64_t at = mark == tailSize ? size : start + mark;

    const std::string record = entryRecord(first, second);
    // Over a mark, what the record does not cover would be read as data
    // after it; it could never be read before, so it goes, unless a mark
    // still follows the record and keeps it out of sight.
    const std::uint64_t end = at + record.size();
    const bool cut = mark != tailSize && end < size &&
                     window[static_cast<std::size_t>(end - start)] != console::DataReader::kEndOfFileMark;
    try {
        files.seek(n, at);
        files.write(n, bytesOf(record));
        if (cut) files.truncate(n, end);
        files.flush(n);
    } catch (const Failure&) {
        undoAppend(files, n, size, at, window.subspan(mark));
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
