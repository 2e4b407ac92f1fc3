// Load list.
//
// The file is read straight into the text block the entry tables keep, a
// piece that fits in the cache at a time, and each piece is gone over once
// for its quotes and NUL bytes while it is still in the cache.  A record as
// this program writes it, "first","second" CR LF with no byte 0 in it,
// gives its two lines as places in the block at once: the item reader would
// read exactly these two lines from it and consume exactly its bytes.  Any
// other entry is read by the item reader itself, from the block, and its
// two items are written back over the bytes they were read from, which are
// never fewer.
#include "lists/load_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

#include "platform/failure.h"
#include "console/item_reader.h"
#include "lists/scan/scan.h"

namespace erkp::lists {

namespace {

using scan::kPadding;

class ListLoader {
public:
    ListLoader(platform::Files& files, int file, EntryTables& entries, std::uint64_t size)
        : files_(files), file_(file), text_(entries, size) {}
    ~ListLoader() {
        if (started_) text_.entries.finishLoad(text_.end);
    }
    ListLoader(const ListLoader&) = delete;
    ListLoader& operator=(const ListLoader&) = delete;

    int load();

private:
    // A piece of the file, read at once and gone over while in the cache.
    static constexpr std::size_t kPiece = 256 * 1024;
    // The item reader takes the bytes of an entry it reads in short pieces:
    // what it reads ahead is copied for nothing.
    static constexpr std::size_t kItemReaderPiece = 256;

    bool start();
    // Reads the next piece; `mark` looks for the end-of-file mark in it at
    // once, as the item reader needs, rather than leaving it to the scan.
    bool readMore(bool mark);
    // Cuts the data at the first mark among the bytes not yet looked at.
    void findMark();
    void readEntry();
    std::size_t feed(std::span<std::uint8_t> into);

    platform::Files& files_;
    const int file_;
    scan::Text text_;
    bool started_ = false;

    std::size_t fed_ = 0;  // what the item reader has been given
    std::string item_;
};

// Until an item begins, nothing is put in the tables: a list of blanks and
// NULs alone fails as the item reader fails on it, and an empty one loads
// no entry, and both leave the tables as they were.  Those bytes lead no
// item, so they are not kept.
bool ListLoader::start() {
    std::array<char, 4096> head;
    bool any = false;
    for (;;) {
        std::size_t n = files_.read(file_, std::span(reinterpret_cast<std::uint8_t*>(head.data()), head.size()));
        bool mark = false;
        if (const void* at = std::memchr(head.data(), console::DataReader::kEndOfFileMark, n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(at) - head.data());
            mark = true;
        }
        std::size_t first = 0;
        while (first < n && (head[first] == ' ' || head[first] == '\0')) ++first;
        any = any || n > 0;
        if (first < n) {
            // Room for the file as its size says, and a byte to find its end with.
            text_.block = text_.entries.startLoad(std::max(text_.expected, n) + 1 + kPadding);
            started_ = true;
            std::memcpy(text_.block, head.data() + first, n - first);
            text_.end = n - first;
            text_.ended = mark;
            text_.checked = text_.end;
            std::memset(text_.block + text_.end, 0, kPadding);
            return true;
        }
        if (mark || n == 0) {
            if (any) throw Failure(kInputPastEnd);
            return false;
        }
    }
}

void ListLoader::findMark() {
    if (text_.checked >= text_.end) return;
    if (const void* at = std::memchr(text_.block + text_.checked, console::DataReader::kEndOfFileMark,
                                     text_.end - text_.checked)) {
        text_.end = static_cast<std::size_t>(static_cast<const char*>(at) - text_.block);
        text_.ended = true;
        std::memset(text_.block + text_.end, 0, kPadding);
    }
    text_.checked = text_.end;
}

bool ListLoader::readMore(bool mark) {
    if (text_.ended) return false;
    EntryTables& entries = text_.entries;
    // A list longer than its size said grows its block as it is read.
    if (text_.end + 1 + kPadding > entries.room()) text_.block = entries.growLoad(2 * entries.room() + kPiece);
    const std::size_t piece = std::min(kPiece, entries.room() - kPadding - text_.end);
    const std::size_t n =
        files_.read(file_, std::span(reinterpret_cast<std::uint8_t*>(text_.block) + text_.end, piece));
    if (n == 0) {
        text_.ended = true;
        return false;
    }
    const std::size_t before = text_.end;
    text_.end += n;
    std::memset(text_.block + text_.end, 0, kPadding);
    if (mark) findMark();
    return text_.end > before || !text_.ended;
}

std::size_t ListLoader::feed(std::span<std::uint8_t> into) {
    if (fed_ == text_.end && !readMore(true)) return 0;
    const std::size_t n = std::min(into.size(), text_.end - fed_);
    std::memcpy(into.data(), text_.block + fed_, n);
    fed_ += n;
    return n;
}

// One entry read by the item reader from the next record, each of its items
// written over the bytes it was read from.  A failure on the second item
// leaves the first one in the tables, as reading item by item does.
void ListLoader::readEntry() {
    console::DataReader in([this](std::span<std::uint8_t> into) { return feed(into); }, kItemReaderPiece);
    fed_ = text_.record;
    std::size_t from = text_.record;
    for (int item = 0; item < 2; ++item) {
        console::readItem(in, item_);
        // What the reader holds ahead is not consumed; asking may feed it.
        const std::size_t ahead = in.buffered().size();
        const std::size_t to = fed_ - ahead;
        std::memcpy(text_.block + from, item_.data(), item_.size());
        text_.entries.addLine(from, from + item_.size());
        from = to;
    }
    ++text_.count;
    text_.record = from;
}

int ListLoader::load() {
    if (!start()) return 0;
    for (;;) {
        if (!scan::plainRecords(text_)) {
            // A NUL, a mark or an entry that is no plain record: what is
            // left before a mark goes to the item reader.
            findMark();
            if (text_.record == text_.end && text_.ended) break;
            readEntry();
        } else if (!text_.ended) {
            readMore(false);
        } else if (text_.record < text_.end) {
            // The data has ended inside an entry: the item reader reads
            // what is left of it, or fails.
            readEntry();
        } else {
            break;
        }
    }
    return static_cast<int>(text_.count);
}

}  // namespace

int loadEntries(platform::Files& files, int file, EntryTables& entries) {
    ListLoader loader(files, file, entries, files.size(file));
    return loader.load();
}

}  // namespace erkp::lists
