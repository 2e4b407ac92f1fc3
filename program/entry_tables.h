// The first-line and second-line tables of the current list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace erkp {

// Entry k (from 1) is slot k of both tables; slot 0 is never used.  The lines
// are kept in one block of text in list order, each as its place in the
// block, so that a list of any length costs little more memory than its
// file: a loaded list's block is the file's bytes themselves.  Writing a line
// drops the lines after it: every command fills the tables from entry 1
// upward and reads only the entries it has just typed or loaded.
class EntryTables {
public:
    std::string_view first(std::size_t k) const { return line(2 * k - 2); }
    std::string_view second(std::size_t k) const { return line(2 * k - 1); }
    void setFirst(std::size_t k, std::string_view text) { set(2 * k - 2, text); }
    void setSecond(std::size_t k, std::string_view text) { set(2 * k - 1, text); }

    // A line as its place in the block.
    struct Line {
        std::size_t begin;
        std::size_t end;
    };

    // Loading a list: its bytes are read straight into the block and each
    // line is added as a place in it, in list order.  startLoad() drops
    // every line and gives the block room for at least `bytes` bytes, its
    // old content lost; growLoad() gives more room and keeps the content.
    // Both return where the block now lies.  finishLoad() says how many
    // bytes of the block the loaded lines use.
    char* startLoad(std::size_t bytes);
    char* growLoad(std::size_t bytes);
    std::size_t room() const { return capacity_; }
    void reserveLines(std::size_t lines) { reserveLinesFor(lines); }
    void addLine(std::size_t begin, std::size_t end) { *moreLines(1) = {begin, end}; addedLines(1); }
    // Room for `most` lines after the last one, to be written there and
    // then counted with addedLines(); the room lasts until the next call
    // that adds a line.
    Line* moreLines(std::size_t most) {
        if (lineCount_ + most > lineRoom_) reserveLinesFor(std::max({lineCount_ + most, 2 * lineRoom_, std::size_t{16}}));
        return lines_.get() + lineCount_;
    }
    void addedLines(std::size_t n) { lineCount_ += n; }
    std::size_t lineCount() const { return lineCount_; }
    std::size_t lineRoom() const { return lineRoom_; }
    void finishLoad(std::size_t bytes) { size_ = bytes; }

private:
    // Line i of the list: entry i / 2 + 1, its first line when i is even.
    std::string_view line(std::size_t i) const;
    void set(std::size_t i, std::string_view text);
    // Room for `bytes`, keeping the first `keep` bytes.
    void makeRoom(std::size_t bytes, std::size_t keep);
    void reserveLinesFor(std::size_t lines);

    std::unique_ptr<char[]> text_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<Line[]> lines_;
    std::size_t lineCount_ = 0;
    std::size_t lineRoom_ = 0;
};

}  // namespace erkp
