// The first-line and second-line tables of the current list.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    // Loading a list: its bytes are read straight into the block and each
    // line is added as a place in it, in list order.  startLoad() drops
    // every line and gives the block room for at least `bytes` bytes, its
    // old content lost; growLoad() gives more room and keeps the content.
    // Both return where the block now lies.  finishLoad() says how many
    // bytes of the block the loaded lines use.
    char* startLoad(std::size_t bytes);
    char* growLoad(std::size_t bytes);
    std::size_t room() const { return capacity_; }
    void reserveLines(std::size_t lines) { lines_.reserve(lines); }
    void addLine(std::size_t begin, std::size_t end) { lines_.push_back({begin, end}); }
    std::size_t lineCount() const { return lines_.size(); }
    void finishLoad(std::size_t bytes) { size_ = bytes; }

private:
    struct Line {
        std::size_t begin;
        std::size_t end;
    };
    // Line i of the list: entry i / 2 + 1, its first line when i is even.
    std::string_view line(std::size_t i) const;
    void set(std::size_t i, std::string_view text);
    // Room for `bytes`, keeping the first `keep` bytes.
    void makeRoom(std::size_t bytes, std::size_t keep);

    std::unique_ptr<char[]> text_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::vector<Line> lines_;
};

}  // namespace erkp
